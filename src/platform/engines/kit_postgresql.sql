-- The function kit on PostgreSQL: the same names and meanings as the SQLite functions
-- registered in SqliteKit.cpp. See Kit.md.
CREATE SCHEMA IF NOT EXISTS korva_kit;

CREATE TABLE IF NOT EXISTS korva_kit.dual (dummy varchar(1));

INSERT INTO korva_kit.dual (dummy) SELECT 'X' WHERE NOT EXISTS (SELECT 1 FROM korva_kit.dual);

-- the session may run as if on another day (kit_set('today', 'yyyy-MM-dd')): that day, at the
-- time of day it is
CREATE OR REPLACE FUNCTION korva_kit.sysdate() RETURNS timestamp(0)
LANGUAGE sql VOLATILE AS $$
  SELECT COALESCE(nullif(current_setting('korva.today', true), '')::date
                    + clock_timestamp()::time(0),
                  clock_timestamp()::timestamp(0))::timestamp(0)
$$;

CREATE OR REPLACE FUNCTION korva_kit.days_between(a timestamp, b timestamp) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $$ SELECT extract(epoch FROM (a - b))::double precision / 86400.0 $$;

CREATE OR REPLACE FUNCTION korva_kit.trunc_date(a timestamp) RETURNS timestamp(0)
LANGUAGE sql IMMUTABLE AS $$ SELECT date_trunc('day', a)::timestamp(0) $$;

CREATE OR REPLACE FUNCTION korva_kit.add_days(a timestamp, days double precision)
RETURNS timestamp(0) LANGUAGE sql IMMUTABLE AS $$ SELECT (a + days * interval '1 day')::timestamp(0) $$;

-- Who the session is, as row-level security reads it: every name written out in full, so that no
-- type or function of the caller's (a temporary one named like a built-in) takes part, and plain
-- SQL without settings of its own, so that a policy inlines it.
CREATE OR REPLACE FUNCTION korva_kit.db_user() RETURNS text
LANGUAGE sql STABLE AS $$ SELECT pg_catalog.upper(SESSION_USER::pg_catalog.text) $$;

-- The server's own time of day in the server's own time zone, whatever the session set (its
-- TimeZone, or korva.today): what the server records as when something happened.
CREATE OR REPLACE FUNCTION korva_kit.server_now() RETURNS timestamp(0)
LANGUAGE sql VOLATILE AS $$
  SELECT pg_catalog.timezone(pg_catalog.current_setting('log_timezone'),
                             pg_catalog.clock_timestamp())::pg_catalog.timestamp(0)
$$;

CREATE OR REPLACE FUNCTION korva_kit.kit_set(name text, value text) RETURNS text
LANGUAGE sql VOLATILE AS $$ SELECT set_config('korva.' || lower(name), coalesce(value, ''), false) $$;

CREATE OR REPLACE FUNCTION korva_kit.kit_get(name text) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT nullif(current_setting('korva.' || lower(name), true), '') $$;

-- round and trunc of a double with places (PostgreSQL has them for numeric only)
CREATE OR REPLACE FUNCTION korva_kit.round(double precision, integer) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT round($1::numeric, $2) $$;

CREATE OR REPLACE FUNCTION korva_kit.trunc(double precision, integer) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT trunc($1::numeric, $2) $$;

-- Oracle's TO_DATE keeps the time of day; PostgreSQL's drops it. The search path puts
-- korva_kit before pg_catalog, so these take the place of the built-in ones.
CREATE OR REPLACE FUNCTION korva_kit.to_date(text, text) RETURNS timestamp(0)
LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.to_timestamp($1, $2)::timestamp(0) $$;

-- TO_DATE with one argument reads the session's date format (set_nls_parameters)
CREATE OR REPLACE FUNCTION korva_kit.to_date(text) RETURNS timestamp(0)
LANGUAGE sql STABLE AS $$
  SELECT korva_kit.to_date($1, coalesce(korva_kit.kit_get('nls_date_format'), 'DD/MM/YYYY'))
$$;

-- Oracle number text. D and G take the decimal and group characters given (else the
-- session's NLS_NUMERIC_CHARACTERS, else '.,'); '.' and ',' in a format stand for themselves,
-- so a format uses either D and G or '.' and ','. A number too wide for its format fills the
-- whole width with '#'.
CREATE OR REPLACE FUNCTION korva_kit.number_text(v numeric, fmt text, nls text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN position('#' IN t) > 0 THEN repeat('#', length(t))
              WHEN upper(fmt) ~ '[DG]' THEN translate(t, '.,', substr(n, 1, 2))
              ELSE t END
    FROM (SELECT pg_catalog.to_char(v, translate(fmt, 'DGdg', '.,.,')) t,
                 coalesce(nullif(nls, ''), korva_kit.kit_get('nls_numeric_characters'), '.,') n) x
$$;

CREATE OR REPLACE FUNCTION korva_kit.nls_characters(text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT substr(regexp_replace($1, '^.*=\s*[''"]?', ''), 1, 2) $$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(numeric, text) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_kit.number_text($1, $2, NULL) $$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(integer, text) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_kit.number_text($1::numeric, $2, NULL) $$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(bigint, text) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_kit.number_text($1::numeric, $2, NULL) $$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(double precision, text) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_kit.number_text($1::numeric, $2, NULL) $$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(numeric, text, text) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_kit.number_text($1, $2, korva_kit.nls_characters($3)) $$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(integer, text, text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT korva_kit.number_text($1::numeric, $2, korva_kit.nls_characters($3))
$$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(bigint, text, text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT korva_kit.number_text($1::numeric, $2, korva_kit.nls_characters($3))
$$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(double precision, text, text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT korva_kit.number_text($1::numeric, $2, korva_kit.nls_characters($3))
$$;

-- Session numbers that, like the ERP's package variables, outlive a rolled-back transaction
-- (the current company and program). Settings of set_config are undone by a rollback; the
-- value of a temporary sequence is not.
CREATE OR REPLACE FUNCTION korva_kit.session_number_set(p_name text, p_value bigint) RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE
  v_sequence text := 'korva_session_' || lower(p_name);
BEGIN
  IF to_regclass('pg_temp.' || v_sequence) IS NULL THEN
    EXECUTE format('CREATE TEMP SEQUENCE %I MINVALUE -9223372036854775807', v_sequence);
  END IF;
  IF p_value IS NULL THEN
    PERFORM setval('pg_temp.' || v_sequence, 1, false);
  ELSE
    PERFORM setval('pg_temp.' || v_sequence, p_value, true);
  END IF;
  RETURN p_value;
END
$$;

CREATE OR REPLACE FUNCTION korva_kit.session_number(p_name text) RETURNS bigint
LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_sequence text := 'korva_session_' || lower(p_name);
  v_value bigint;
BEGIN
  IF to_regclass('pg_temp.' || v_sequence) IS NULL THEN
    RETURN NULL;
  END IF;
  EXECUTE format('SELECT CASE WHEN is_called THEN last_value END FROM pg_temp.%I', v_sequence)
     INTO v_value;
  RETURN v_value;
END
$$;

-- LIKE with a typed backslash as an ordinary character, as on SQLite: the search path puts
-- korva_kit before pg_catalog, so these operators take the place of the built-in ones.
CREATE OR REPLACE FUNCTION korva_kit.text_like(text, text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$ SELECT $1 OPERATOR(pg_catalog.~~) pg_catalog.like_escape($2, '') $$;

CREATE OR REPLACE FUNCTION korva_kit.text_not_like(text, text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$ SELECT $1 OPERATOR(pg_catalog.!~~) pg_catalog.like_escape($2, '') $$;

-- upper and lower of numbers and dates, as the lookup dialogs search any column as text
CREATE OR REPLACE FUNCTION korva_kit.upper(numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT trim_scale($1)::text $$;

CREATE OR REPLACE FUNCTION korva_kit.lower(numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT trim_scale($1)::text $$;

CREATE OR REPLACE FUNCTION korva_kit.upper(timestamp) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT to_char($1, 'DD/MM/YYYY') $$;

CREATE OR REPLACE FUNCTION korva_kit.lower(timestamp) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT to_char($1, 'DD/MM/YYYY') $$;

CREATE OR REPLACE FUNCTION korva_kit.numeric_like(numeric, text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT trim_scale($1)::text OPERATOR(pg_catalog.~~) pg_catalog.like_escape($2, '')
$$;

CREATE OR REPLACE FUNCTION korva_kit.numeric_not_like(numeric, text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT trim_scale($1)::text OPERATOR(pg_catalog.!~~) pg_catalog.like_escape($2, '')
$$;

DO $$
DECLARE
  r record;
BEGIN
  FOR r IN SELECT * FROM (VALUES ('~~', 'numeric', 'korva_kit.numeric_like'),
                                 ('!~~', 'numeric', 'korva_kit.numeric_not_like'),
                                 ('~~', 'text', 'korva_kit.text_like'),
                                 ('!~~', 'text', 'korva_kit.text_not_like')) v(op, arg, fn) LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                    WHERE n.nspname = 'korva_kit' AND o.oprname = r.op
                      AND o.oprleft = r.arg::regtype) THEN
      EXECUTE format('CREATE OPERATOR korva_kit.%s (LEFTARG = %s, RIGHTARG = text, FUNCTION = %s)',
                     r.op, r.arg, r.fn);
    END IF;
  END LOOP;
END
$$;
