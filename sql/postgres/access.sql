-- Who may do what on the PostgreSQL databases. Cut into sections like schema.sql; the tool
-- runs them as an administrative user after the schema, with these settings bound:
--   corvane.owner             the role that owns every table and function (and whose
--                             functions write signatures)
--   corvane.owner_password    its password for the kernel link, or empty (then the server
--                             must let it in on the kernel database without one)
--   corvane.module_login      the login the module works with
--   corvane.module_password   its password, or empty to leave it as it is
--   corvane.kernel_host, corvane.kernel_port, corvane.kernel_db
--                             where the contract databases find the MIS kernel
-- Every section can run again: it makes what is missing and sets the grants afresh.

-- @database access:roles

-- On the server's maintenance database. Runs of the tool at the same moment take turns.
do $$
declare
    owner text := current_setting('corvane.owner');
    module text := current_setting('corvane.module_login');
    owner_password text := nullif(current_setting('corvane.owner_password'), '');
    module_password text := nullif(current_setting('corvane.module_password'), '');
begin
    perform pg_advisory_xact_lock(hashtext('corvane.roles'));
    if owner = '' or module = '' or owner = module then
        raise exception 'the owner role and the module login must be two different roles';
    end if;
    -- The owner logs in only for the kernel link, from the server to itself.
    if not exists (select 1 from pg_roles where rolname = owner) then
        execute format('create role %I login', owner);
    elsif not (select rolcanlogin from pg_roles where rolname = owner) then
        execute format('alter role %I login', owner);
    end if;
    if owner_password is not null then
        execute format('alter role %I password %L', owner, owner_password);
    end if;
    if not exists (select 1 from pg_roles where rolname = module) then
        execute format('create role %I login', module);
    end if;
    if module_password is not null then
        execute format('alter role %I password %L', module, module_password);
    end if;
    -- A superuser, or a member of the owner, passes every grant below.
    if (select rolsuper from pg_roles where rolname = module) then
        raise exception 'the module login % is a superuser; give a login of its own', module;
    end if;
    if pg_has_role(module, owner, 'MEMBER') then
        raise exception 'the module login % is a member of the owner role %', module, owner;
    end if;
end
$$;

-- @database access:common

-- Every table, view and function of the schema (not those of an extension) to the owner.
do $$
declare
    owner text := current_setting('corvane.owner');
    r record;
begin
    for r in select c.oid::regclass as name, c.relkind from pg_class c
              where c.relnamespace = 'public'::regnamespace and c.relkind in ('r', 'p', 'v', 'f')
                and not exists (select 1 from pg_depend d where d.classid = 'pg_class'::regclass
                                   and d.objid = c.oid and d.deptype = 'e') loop
        execute format('alter %s %s owner to %I',
                       case r.relkind when 'v' then 'view' when 'f' then 'foreign table'
                                      else 'table' end, r.name, owner);
    end loop;
    for r in select p.oid::regprocedure as name from pg_proc p
              where p.pronamespace = 'public'::regnamespace
                and not exists (select 1 from pg_depend d where d.classid = 'pg_proc'::regclass
                                   and d.objid = p.oid and d.deptype = 'e') loop
        execute format('alter routine %s owner to %I', r.name, owner);
    end loop;
    execute format('revoke all on all tables in schema public from public, %I',
                   current_setting('corvane.module_login'));
    execute format('revoke all on all sequences in schema public from public, %I',
                   current_setting('corvane.module_login'));
end
$$;

-- @database access:contracts

-- The kernel link: the signing functions read the password numbers through a foreign table
-- that only the owner may read, connected as the owner.
create extension if not exists postgres_fdw;

do $$
declare
    owner text := current_setting('corvane.owner');
    owner_password text := nullif(current_setting('corvane.owner_password'), '');
    host text := current_setting('corvane.kernel_host');
    port text := current_setting('corvane.kernel_port');
    db text := current_setting('corvane.kernel_db');
begin
    if exists (select 1 from pg_foreign_server where srvname = 'corvane_kernel') then
        -- A copied database still points at the kernel of the one it was copied from.
        execute format('alter server corvane_kernel options (set host %L, set port %L, '
                       'set dbname %L)', host, port, db);
    else
        execute format('create server corvane_kernel foreign data wrapper postgres_fdw '
                       'options (host %L, port %L, dbname %L)', host, port, db);
    end if;
    execute format('alter server corvane_kernel owner to %I', owner);
    execute format('drop user mapping if exists for %I server corvane_kernel', owner);
    if owner_password is null then
        -- Only the administrator may waive the password; the server's own rules for
        -- connections then decide whether the owner gets in.
        execute format('create user mapping for %I server corvane_kernel '
                       'options (user %L, password_required ''false'')', owner, owner);
    else
        execute format('create user mapping for %I server corvane_kernel '
                       'options (user %L, password %L)', owner, owner, owner_password);
    end if;
end
$$;

create foreign table if not exists kernel_sign_password (
    userid text options (column_name 'userid'),
    sign_password int options (column_name 'sign_password')
) server corvane_kernel options (schema_name 'public', table_name 'users');

-- What column grants cannot say. The module sends a new contract with every column: it
-- must come unsigned, with no letter and no log. A save withdraws the finance check when the
-- amount or the supplier changed: the module may clear sign_checker, never set it. The owner
-- (the signing, application and amendment functions) and administrators pass.
create or replace function ordera_signatures_guard() returns trigger
language plpgsql as
$$
begin
    -- What every save sends passes before the roles are looked up.
    if tg_op = 'INSERT' then
        if rtrim(coalesce(new.sign_depart_manager, '') || coalesce(new.sign_general_manager, '')
                 || coalesce(new.sign_chairman, '') || coalesce(new.sign_checker, '')
                 || coalesce(new.supplier_sign, '') || coalesce(new.backup_n, '')
                 || coalesce(new.process_record, '')) = ''
           and new.total_amount_sign is null then
            return new;
        end if;
    elsif new.sign_checker is not distinct from old.sign_checker
          or rtrim(coalesce(new.sign_checker, '')) = '' then
        return new;
    end if;
    if (select rolsuper from pg_roles where rolname = current_user)
       or pg_has_role(current_user, (select relowner from pg_class where oid = tg_relid),
                      'MEMBER') then
        return new;
    end if;
    if tg_op = 'INSERT' then
        raise exception '新合同不能带签字、待签字母或签字记录'
            using errcode = 'insufficient_privilege';
    end if;
    raise exception '财务审核只能由签字写入' using errcode = 'insufficient_privilege';
end
$$;

-- Beside ordera_lock (schema.sql), which fires first (triggers go by name): a locked
-- contract's bookkeeping is that trigger's, whoever writes; this one keeps the module's own
-- login from signing by a plain save, on an open contract too.
drop trigger if exists ordera_signatures_guard on ordera;
create trigger ordera_signatures_guard before insert or update on ordera
    for each row execute function ordera_signatures_guard();

do $$
declare
    owner text := current_setting('corvane.owner');
    module text := current_setting('corvane.module_login');
    editable text;
begin
    execute format('alter foreign table kernel_sign_password owner to %I', owner);
    execute format('alter function ordera_signatures_guard() owner to %I', owner);
    revoke all on kernel_sign_password from public;

    -- The contract: read, written and removed by the module, except what the approval
    -- cycle writes (signatures, the checked amount and supplier, the pending letter, the
    -- log); the signing, the application and the amendment write those as the owner.
    -- sign_checker stays writable for its withdrawal, which the guard above keeps to that.
    select string_agg(quote_ident(attname), ', ' order by attnum) into editable
      from pg_attribute
     where attrelid = 'ordera'::regclass and attnum > 0 and not attisdropped
       and attname not in ('sign_depart_manager', 'sign_general_manager', 'sign_chairman',
                           'total_amount_sign', 'supplier_sign', 'backup_n', 'process_record');
    -- A new contract is sent with every column (the signature ones empty).
    execute format('grant select, insert, delete on ordera to %I', module);
    execute format('grant update (%s) on ordera to %I', editable, module);
    execute format('grant select, insert, update, delete on orderb to %I', module);
    execute format('grant usage on sequence orderb_id_seq to %I', module);
    execute format('grant select on contracta, contractb, backup_ordera, backup_orderb, '
                   'order_change_document to %I', module);
    -- Numbers: drawn by get_next_orderno_n in the module's own right, released by the module.
    execute format('grant select, insert, delete on orderno_inuse_table to %I', module);
    execute format('grant select, insert on orderno_released to %I', module);
    execute format('grant select, insert, update on orderno_serial to %I', module);
    -- The signatures' fingerprints: written by the signing and moved to the archive by the
    -- amendment, both as the owner; the module reads them to warn of a changed contract.
    execute format('grant select on contract_signature, backup_contract_signature, '
                   'corvane_schema to %I', module);
    execute format('grant execute on function contract_fingerprint(text), '
                   'contract_fingerprint_text(text) to %I', module);

    revoke all on function sign_password_matches(text, text) from public;
    alter function order_update_compare(text, text, text, text, text, text)
        security definer set search_path = public, pg_temp;
    alter function order_update_archieve(text, text)
        security definer set search_path = public, pg_temp;
end
$$;

-- @database access:pubdict

do $$
begin
    execute format('grant select on all tables in schema public to %I',
                   current_setting('corvane.module_login'));
end
$$;

-- @database access:miskernel

-- Every column of the users but their signature numbers.
do $$
declare
    module text := current_setting('corvane.module_login');
    readable text;
begin
    select string_agg(quote_ident(attname), ', ' order by attnum) into readable
      from pg_attribute
     where attrelid = 'users'::regclass and attnum > 0 and not attisdropped
       and attname <> 'sign_password';
    execute format('grant select (%s) on users to %I', readable, module);
    execute format('grant select on dept to %I', module);
end
$$;
