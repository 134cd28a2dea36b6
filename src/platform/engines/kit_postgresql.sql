-- The function kit on PostgreSQL: the same names and meanings as the SQLite functions
-- registered in SqliteKit.cpp. See Kit.md.
CREATE SCHEMA IF NOT EXISTS korva_kit;

CREATE TABLE IF NOT EXISTS korva_kit.dual (dummy varchar(1));

INSERT INTO korva_kit.dual (dummy) SELECT 'X' WHERE NOT EXISTS (SELECT 1 FROM korva_kit.dual);

CREATE OR REPLACE FUNCTION korva_kit.sysdate() RETURNS timestamp(0)
LANGUAGE sql VOLATILE AS $$ SELECT clock_timestamp()::timestamp(0) $$;

CREATE OR REPLACE FUNCTION korva_kit.days_between(a timestamp, b timestamp) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $$ SELECT extract(epoch FROM (a - b))::double precision / 86400.0 $$;

CREATE OR REPLACE FUNCTION korva_kit.trunc_date(a timestamp) RETURNS timestamp(0)
LANGUAGE sql IMMUTABLE AS $$ SELECT date_trunc('day', a)::timestamp(0) $$;

CREATE OR REPLACE FUNCTION korva_kit.db_user() RETURNS text
LANGUAGE sql STABLE AS $$ SELECT upper(session_user::text) $$;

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

-- Oracle fills the whole width with '#' when a number does not fit its format
CREATE OR REPLACE FUNCTION korva_kit.oracle_number_text(text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN position('#' IN $1) > 0 THEN repeat('#', length($1)) ELSE $1 END
$$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(numeric, text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT korva_kit.oracle_number_text(pg_catalog.to_char($1, $2)) $$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(integer, text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT korva_kit.oracle_number_text(pg_catalog.to_char($1, $2)) $$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(bigint, text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT korva_kit.oracle_number_text(pg_catalog.to_char($1, $2)) $$;

CREATE OR REPLACE FUNCTION korva_kit.to_char(double precision, text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT korva_kit.oracle_number_text(pg_catalog.to_char($1, $2)) $$;

-- to_char with the NLS argument: 'NLS_NUMERIC_CHARACTERS=,.' swaps the separators of G and D
CREATE OR REPLACE FUNCTION korva_kit.to_char(numeric, text, text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT translate(korva_kit.to_char($1, $2), '.,',
                   substr(regexp_replace($3, '^.*=\s*[''"]?', ''), 1, 2))
$$;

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
LANGUAGE sql IMMUTABLE AS $$ SELECT trim_scale($1)::text LIKE $2 $$;

CREATE OR REPLACE FUNCTION korva_kit.numeric_not_like(numeric, text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$ SELECT trim_scale($1)::text NOT LIKE $2 $$;

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace
                 WHERE n.nspname = 'korva_kit' AND o.oprname = '~~') THEN
    CREATE OPERATOR korva_kit.~~ (LEFTARG = numeric, RIGHTARG = text,
                                  FUNCTION = korva_kit.numeric_like);
    CREATE OPERATOR korva_kit.!~~ (LEFTARG = numeric, RIGHTARG = text,
                                   FUNCTION = korva_kit.numeric_not_like);
  END IF;
END
$$;
