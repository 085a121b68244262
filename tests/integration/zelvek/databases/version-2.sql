BEGIN TRANSACTION;
CREATE TABLE csr (
    name TEXT NOT NULL,
    pid INTEGER NOT NULL,
    start INTEGER NOT NULL,
    time TEXT NOT NULL,
    request TEXT NOT NULL,
    key TEXT NOT NULL,
    PRIMARY KEY (name, pid)
) STRICT;
INSERT INTO "csr" VALUES('shop.example',17576,163759,'2026-11-21 13:46:37','not a request','not a key: four');
CREATE TABLE domain (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    ascii TEXT NOT NULL UNIQUE,
    user_name TEXT NOT NULL
) STRICT;
INSERT INTO "domain" VALUES(1,'shop.example','shop.example','anna');
INSERT INTO "domain" VALUES(2,'bücher.example','xn--bcher-kva.example','anna');
INSERT INTO "domain" VALUES(3,'blog.example','blog.example','bert');
CREATE TABLE job (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    certname TEXT NOT NULL,
    domain TEXT NOT NULL,
    user_name TEXT NOT NULL,
    aliases TEXT NOT NULL,
    check_type TEXT NOT NULL,
    res_name TEXT NOT NULL DEFAULT '',
    csr_internal_request TEXT NOT NULL DEFAULT '',
    time_started TEXT NOT NULL,
    next_attempt TEXT NOT NULL DEFAULT '',
    kid TEXT NOT NULL DEFAULT '',
    acmekey TEXT NOT NULL DEFAULT '',
    modulus TEXT NOT NULL DEFAULT '',
    finalize TEXT NOT NULL DEFAULT '',
    finalize_check TEXT NOT NULL DEFAULT '',
    challenges TEXT NOT NULL DEFAULT '',
    attempt_count INTEGER NOT NULL DEFAULT 0,
    account_check_count INTEGER NOT NULL DEFAULT 0,
    max_account_check_attempts INTEGER NOT NULL DEFAULT 3,
    verified INTEGER NOT NULL DEFAULT 0,
    failed INTEGER NOT NULL DEFAULT 0,
    force_update INTEGER NOT NULL DEFAULT 0,
    skip_account_check INTEGER NOT NULL DEFAULT 0,
    processing INTEGER NOT NULL DEFAULT 0,
    last_run TEXT NOT NULL DEFAULT ''
, reader_pid INTEGER NOT NULL DEFAULT 0, reader_start INTEGER NOT NULL DEFAULT 0) STRICT;
INSERT INTO "job" VALUES(1,'shop.example','shop.example','anna','shop.example','http','','certname_ascii=shop.example','2026-11-21 13:46:37','','https://ca.example/acct/1','-----BEGIN PRIVATE KEY-----
not a key: one
-----END PRIVATE KEY-----
','{"e":"AQAB","kty":"RSA","n":"one"}','https://ca.example/finalize/1','https://ca.example/order/1','[{"identifier":{"type":"dns"}}]',1,0,3,0,0,0,0,0,'2026-11-21 13:46:37',17576,163759);
INSERT INTO "job" VALUES(2,'www.shop.example','www.shop.example','anna','www.shop.example shop.example','http','','certname_ascii=www.shop.example','2026-11-21 13:46:37','','https://ca.example/acct/1','-----BEGIN PRIVATE KEY-----
not a key: one
-----END PRIVATE KEY-----
','{"e":"AQAB","kty":"RSA","n":"one"}','','','',2,1,3,0,0,0,0,0,'2026-11-21 13:46:37',17576,163759);
INSERT INTO "job" VALUES(3,'blog.example','blog.example','bert','blog.example','dns','','certname_ascii=blog.example&key_type=ec','2026-11-21 13:46:37','2999-01-01 00:30:00','https://ca.example/acct/2','-----BEGIN PRIVATE KEY-----
not a key: two
-----END PRIVATE KEY-----
','{"e":"AQAB","kty":"RSA","n":"two"}','','','',3,0,3,0,0,0,0,0,'2026-11-21 13:46:37',17576,163759);
INSERT INTO "job" VALUES(4,'new.blog.example','new.blog.example','bert','new.blog.example','http','','certname_ascii=new.blog.example','2026-11-21 13:46:37','','','','','','','',0,0,3,0,0,0,0,1,'',17576,163759);
INSERT INTO "job" VALUES(5,'done.blog.example','done.blog.example','bert','done.blog.example','http','','certname_ascii=done.blog.example','2026-11-21 13:46:37','','https://ca.example/acct/2','-----BEGIN PRIVATE KEY-----
not a key: two
-----END PRIVATE KEY-----
','{"e":"AQAB","kty":"RSA","n":"two"}','','','',0,0,3,1,0,0,0,0,'2026-11-21 13:46:37',17576,163759);
INSERT INTO "job" VALUES(6,'stopped.blog.example','stopped.blog.example','bert','stopped.blog.example','http','','certname_ascii=stopped.blog.example','2026-11-21 13:46:37','','','-----BEGIN PRIVATE KEY-----
not a key: three
-----END PRIVATE KEY-----
','','','','',0,0,3,0,1,1,0,0,'2026-11-21 13:46:37',17576,163759);
CREATE TABLE job_event (
    id INTEGER PRIMARY KEY,
    job INTEGER NOT NULL REFERENCES job (id) ON DELETE CASCADE,
    time TEXT NOT NULL,
    state TEXT NOT NULL,
    event TEXT NOT NULL,
    detail TEXT NOT NULL
) STRICT;
INSERT INTO "job_event" VALUES(1,1,'2026-01-01 00:00:00','processing','registration_success','');
INSERT INTO "job_event" VALUES(2,1,'2026-01-01 00:00:01','processing','order_success','a;b');
CREATE TABLE problem (
    number INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    level TEXT NOT NULL,
    owner TEXT NOT NULL,
    time TEXT NOT NULL
) STRICT;
INSERT INTO "problem" VALUES(1,'7','ambrin_pause','warning','anna','2026-11-21 13:46:37');
INSERT INTO "problem" VALUES(2,'8','ambrin_success','info','root','2026-11-21 13:46:37');
CREATE TABLE problem_parameter (
    problem INTEGER NOT NULL REFERENCES problem (number) ON DELETE CASCADE,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (problem, name)
) STRICT;
INSERT INTO "problem_parameter" VALUES(1,'domain','shop.example');
INSERT INTO "problem_parameter" VALUES(1,'ns','ns1');
CREATE TABLE publication (
    id INTEGER PRIMARY KEY,
    zone TEXT NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    user_name TEXT NOT NULL,
    job INTEGER NOT NULL,
    pid INTEGER NOT NULL,
    start INTEGER NOT NULL,
    kept INTEGER NOT NULL,
    unwanted INTEGER NOT NULL,
    UNIQUE (zone, name, value, job)
) STRICT;
INSERT INTO "publication" VALUES(1,'','token-1','','bert',4,17576,163759,0,0);
INSERT INTO "publication" VALUES(2,'blog.example','_acme-challenge.blog.example','v1','bert',4,17576,163759,0,0);
CREATE TABLE reader (
    pid INTEGER PRIMARY KEY,
    start INTEGER NOT NULL,
    job INTEGER NOT NULL
) STRICT;
INSERT INTO "reader" VALUES(17576,163759,4);
CREATE TABLE setting (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
) STRICT;
INSERT INTO "setting" VALUES('default_kid','https://ca.example/acct/1');
INSERT INTO "setting" VALUES('default_pem','-----BEGIN PRIVATE KEY-----
not a key: one
-----END PRIVATE KEY-----
');
CREATE INDEX job_event_by_job ON job_event (job);
DELETE FROM "sqlite_sequence";
INSERT INTO "sqlite_sequence" VALUES('job',6);
COMMIT;
PRAGMA user_version = 2;
