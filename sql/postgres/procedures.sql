-- Corvane server functions for PostgreSQL, cut into sections like schema.sql. They keep
-- the call contracts of the module's stored procedures: the client calls each through its
-- catalog entry "proc.NAME" and reads the outputs as the columns of one row.

-- @database contracts

-- ---- get_next_orderno_n -------------------------------------------------------------------
-- Number form: head letter, user code (4, blanks as "0"), a "0" standing for the 6th
-- character until the export contract is chosen, the period group and a six-digit serial.

-- Period group of a year: 2003 to 2009 one digit; 2000 to 2002 and 2010 to 2029 the
-- year's last two digits; from 2030 a letter for the decade and the year's last digit
-- ("A0" 2030, "B0" 2040, up to "Z9" 2289). The key list reads a group as one character
-- only when it is "3" to "9", and its descending byte order puts each later year's group
-- above the earlier ones.
create or replace function orderno_period_group(y int) returns text
language plpgsql immutable as
$$
begin
    if y between 2003 and 2009 then
        return (y - 2000)::text;
    elsif y between 2000 and 2029 then
        return lpad((y - 2000)::text, 2, '0');
    elsif y between 2030 and 2289 then
        return chr(ascii('A') + (y - 2030) / 10) || (y % 10)::text;
    end if;
    raise exception '% 年没有合同号的期号', y;
end
$$;

-- Highest serial of the period among the contracts or the reservations, read through the
-- index on the part after character 6.
create or replace function orderno_highest_serial(grp text) returns int
language plpgsql stable as
$$
declare
    lo text := grp || '000000';
    hi text := grp || '999999';
    pat text := '^' || grp || '[0-9]{6}$';
    a text;
    b text;
begin
    select rtrim(substr(orderno, 7)) into a from ordera
     where rtrim(substr(orderno, 7)) between lo and hi and rtrim(substr(orderno, 7)) ~ pat
     order by rtrim(substr(orderno, 7)) desc limit 1;
    select rtrim(substr(orderno, 7)) into b from orderno_inuse_table
     where rtrim(substr(orderno, 7)) between lo and hi and rtrim(substr(orderno, 7)) ~ pat
     order by rtrim(substr(orderno, 7)) desc limit 1;
    return greatest(coalesce(substr(a, length(grp) + 1)::int, 0),
                    coalesce(substr(b, length(grp) + 1)::int, 0));
end
$$;

-- The function once took two inputs; left beside the new one, it would make calls with two
-- arguments ambiguous.
drop function if exists get_next_orderno_n(text, text);

-- The period is the year of the server's clock unless the caller names the year.
create or replace function get_next_orderno_n(p_user_code text, p_head text,
                                              p_issue_year int default null,
                                              out out_orderno text)
language plpgsql as
$$
declare
    h text := left(rtrim(coalesce(p_head, '')), 1);
    prefix text;
    grp text := orderno_period_group(coalesce(p_issue_year,
                                              extract(year from localtimestamp)::int));
    n int;
    tail text;
begin
    if h = '' then
        h := 'P';
    end if;
    prefix := h || replace(gbk_pad(p_user_code, 4), ' ', '0');
    -- Workstations drawing at the same moment take turns; each statement below then sees
    -- what the one before committed.
    perform pg_advisory_xact_lock(hashtext('corvane.get_next_orderno_n'));
    select coalesce(max(s.serial), 0) into n from orderno_serial s where s.period = grp;
    n := greatest(n, orderno_highest_serial(grp));
    loop
        n := n + 1;
        if n >= 1000000 then
            raise exception '合同号已用完: 期号 % 的六位序号已到 999999', grp;
        end if;
        tail := grp || lpad(n::text, 6, '0');
        -- Taken whatever the 6th character of the contract or reservation.
        exit when not exists (select 1 from ordera
                               where rtrim(substr(orderno, 1, 5) || substr(orderno, 7)) = prefix || tail)
              and not exists (select 1 from orderno_inuse_table
                               where rtrim(substr(orderno, 1, 5) || substr(orderno, 7)) = prefix || tail);
    end loop;
    insert into orderno_serial(period, serial) values (grp, n)
        on conflict (period) do update set serial = excluded.serial;
    out_orderno := prefix || '0' || tail;
    -- The workstation is the first part of the session's host tag, as the server lists it.
    insert into orderno_inuse_table(orderno, user_code, issued, host)
        values (gbk_pad(out_orderno, 16), gbk_pad(p_user_code, 4), localtimestamp(3),
                nullif(split_part(current_setting('application_name', true), ',', 1), ''));
end
$$;

-- ---- order_update_compare ----------------------------------------------------------------

-- A value as the change document shows it: "(空)" for nothing, numbers to 15 significant
-- digits, text without trailing blanks, timestamps to the millisecond.
create or replace function order_doc_shown(v jsonb, is_time boolean) returns text
language plpgsql immutable as
$$
declare
    x numeric;
    t text;
begin
    if v is null or jsonb_typeof(v) = 'null' then
        return '(空)';
    end if;
    if jsonb_typeof(v) = 'number' then
        x := v::text::numeric;
        if x = 0 then
            return '0';
        end if;
        return trim_scale(round(x, 14 - floor(log(abs(x)))::int))::text;
    end if;
    t := rtrim(v #>> '{}');
    if is_time and t <> '' then
        t := to_char(t::timestamp, 'YYYY-MM-DD HH24:MI:SS.MS');
    end if;
    return case when t = '' then '(空)' else t end;
end
$$;

create or replace function order_doc_same(a jsonb, b jsonb) returns boolean
language plpgsql immutable as
$$
declare
    x double precision;
    y double precision;
begin
    if jsonb_typeof(a) = 'number' or jsonb_typeof(b) = 'number' then
        if jsonb_typeof(a) = 'null' or jsonb_typeof(b) = 'null' then
            return jsonb_typeof(a) = jsonb_typeof(b);
        end if;
        x := (a #>> '{}')::double precision;
        y := (b #>> '{}')::double precision;
        return abs(x - y) <= 1e-9 * greatest(1, abs(x), abs(y));
    end if;
    return rtrim(coalesce(a #>> '{}', '')) = rtrim(coalesce(b #>> '{}', ''));
end
$$;

-- "column: old → new" for every column of tbl that differs between the two rows; the
-- columns the signing cycle moves say nothing about the contract's terms.
create or replace function order_doc_differences(before jsonb, now jsonb, tbl regclass)
returns text[]
language plpgsql stable as
$$
declare
    c record;
    a jsonb;
    b jsonb;
    t boolean;
    out text[] := '{}';
begin
    for c in select attname::text as name, atttypid from pg_attribute
              where attrelid = tbl and attnum > 0 and not attisdropped order by attnum loop
        continue when c.name in ('orderno', 'backup_n', 'sign_depart_manager',
                                 'sign_general_manager', 'sign_chairman', 'sign_checker',
                                 'process_record', 'total_amount_sign', 'supplier_sign',
                                 'archive_no', 'archived', 'archived_by', 'id');
        continue when not (before ? c.name);
        a := before -> c.name;
        b := now -> c.name;
        if not order_doc_same(a, b) then
            t := c.atttypid in ('timestamp'::regtype, 'timestamptz'::regtype);
            out := out || format('%s: %s → %s', c.name, order_doc_shown(a, t),
                                 order_doc_shown(b, t));
        end if;
    end loop;
    return out;
end
$$;

create or replace function order_doc_line_name(r jsonb) returns text
language sql immutable as
$$ select '第' || (r ->> 'sequence') || '行 ' || order_doc_shown(r -> 'goodno', false) $$;

create or replace function order_update_compare(p_update_numc text, p_user_name text,
                                                p_apply_to_depart_manager text,
                                                p_apply_to_general_manager text,
                                                p_apply_to_on_duty text,
                                                p_valid_contract text default null)
returns int
language plpgsql as
$$
declare
    no text := rtrim(coalesce(p_update_numc, ''));
    who text := rtrim(coalesce(p_user_name, ''));
    manager boolean := upper(trim(coalesce(p_apply_to_depart_manager, ''))) = 'Y';
    general boolean := upper(trim(coalesce(p_apply_to_general_manager, ''))) = 'Y';
    on_duty boolean := upper(trim(coalesce(p_apply_to_on_duty, ''))) = 'Y';
    letter text;
    ts timestamp(3) := localtimestamp(3);
    header jsonb;
    archived jsonb;
    a int;
    applied text[] := '{}';
    doc text[];
    head text[];
    lines text[] := '{}';
    old_line jsonb;
    cur_line jsonb;
    d text[];
begin
    select to_jsonb(h) into header from ordera h where rtrim(h.orderno) = no;
    if no = '' or header is null then
        raise exception '收购合同 % 不存在', no;
    end if;
    letter := case when manager and (general or on_duty) then 'Z'
                   when manager then 'W'
                   when general or on_duty then 'X'
                   else ' ' end;
    if manager then applied := applied || '部门经理'::text; end if;
    if general then applied := applied || '分管总经理(总经理)'::text; end if;
    if on_duty then applied := applied || '总经理(董事长)'::text; end if;
    doc := array['收购合同更改书', '合同号: ' || no, '申请人: ' || who,
                 '时间: ' || to_char(ts, 'YYYY-MM-DD HH24:MI:SS.MS'),
                 '申请签字: ' || case when cardinality(applied) = 0 then '无'
                                     else array_to_string(applied, '、') end];

    select max(archive_no) into a from backup_ordera where rtrim(orderno) = no;
    if a is null then
        doc := doc || '首次申请签字，没有存档可比较。'::text;
    else
        select to_jsonb(b) into archived from backup_ordera b
         where rtrim(b.orderno) = no and b.archive_no = a;
        doc := doc || format('与第%s次存档(%s, %s)相比:', a,
                             order_doc_shown(archived -> 'archived', true),
                             order_doc_shown(archived -> 'archived_by', false));
        head := order_doc_differences(archived, header, 'ordera'::regclass);
        -- Lines are matched by their id: gone, new, or changed.
        for old_line in select to_jsonb(b) from backup_orderb b
                         where rtrim(b.orderno) = no and b.archive_no = a order by b.sequence loop
            if not exists (select 1 from orderb l where rtrim(l.orderno) = no
                              and old_line ->> 'id' is not null
                              and l.id = (old_line ->> 'id')::int) then
                lines := lines || ('删除 ' || order_doc_line_name(old_line));
            end if;
        end loop;
        for cur_line in select to_jsonb(l) from orderb l
                         where rtrim(l.orderno) = no order by l.sequence loop
            select to_jsonb(b) into old_line from backup_orderb b
             where rtrim(b.orderno) = no and b.archive_no = a
               and b.id = (cur_line ->> 'id')::int
             limit 1;
            if old_line is null then
                lines := lines || ('新增 ' || order_doc_line_name(cur_line));
            else
                d := order_doc_differences(old_line, cur_line, 'orderb'::regclass);
                if cardinality(d) > 0 then
                    lines := lines || format('更改 %s: %s', order_doc_line_name(cur_line),
                                             array_to_string(d, '; '));
                end if;
            end if;
        end loop;
        if cardinality(head) = 0 and cardinality(lines) = 0 then
            doc := doc || '内容没有变化。'::text;
        end if;
        if cardinality(head) > 0 then
            doc := doc || '表头:'::text || head;
        end if;
        if cardinality(lines) > 0 then
            doc := doc || '明细:'::text || lines;
        end if;
    end if;

    update ordera set backup_n = letter where rtrim(orderno) = no;
    insert into order_change_document(orderno, created, user_name, backup_n, archive_no, document)
        values (gbk_pad(no, 16), ts, who, letter, a, array_to_string(doc, chr(13) || chr(10)));
    return 0;
end
$$;

-- ---- order_update_archieve ---------------------------------------------------------------

-- The columns of a table as it stands, quoted, in table order: the archive copies a table's
-- rows by these names, so a column added to a contract table (and to its backup_ twin) is
-- archived with it, wherever each table has it.
create or replace function archive_columns(tbl regclass) returns text
language sql stable as
$$ select string_agg(quote_ident(attname), ', ' order by attnum) from pg_attribute
    where attrelid = tbl and attnum > 0 and not attisdropped $$;

create or replace function order_update_archieve(p_update_numc text, p_user_name text)
returns int
language plpgsql as
$$
declare
    no text := rtrim(coalesce(p_update_numc, ''));
    who text := rtrim(coalesce(p_user_name, ''));
    ts timestamp(3) := localtimestamp(3);
    a int;
begin
    -- The row is held first: a signature committed while the copy is taken would otherwise
    -- be cleared below without being in the archive.
    perform 1 from ordera where rtrim(orderno) = no for update;
    if no = '' or not found then
        raise exception '收购合同 % 不存在', no;
    end if;
    select coalesce(max(archive_no), 0) + 1 into a from backup_ordera where rtrim(orderno) = no;
    execute format('insert into backup_ordera(%1$s, archive_no, archived, archived_by) '
                   'select %1$s, $1, $2, $3 from ordera where rtrim(orderno) = $4',
                   archive_columns('ordera'))
        using a, ts, who, no;
    execute format('insert into backup_orderb(%1$s, archive_no) '
                   'select %1$s, $1 from orderb where rtrim(orderno) = $2 order by sequence',
                   archive_columns('orderb'))
        using a, no;
    -- The signatures' records go with the signatures they belong to.
    execute format('insert into backup_contract_signature(%1$s, archive_no) '
                   'select %1$s, $1 from contract_signature where rtrim(orderno) = $2 '
                   'order by id',
                   archive_columns('contract_signature'))
        using a, no;
    delete from contract_signature where rtrim(orderno) = no;
    -- Same log line form as a signature: "!yyyy.mm.dd,name, action" ended by a CR.
    update ordera
       set sign_depart_manager = null, sign_general_manager = null, sign_chairman = null,
           sign_checker = null, backup_n = ' ',
           process_record = coalesce(process_record, ' ') || '!' || to_char(ts, 'YYYY.MM.DD')
                            || ',' || who || ', 更改' || chr(13)
     where rtrim(orderno) = no;
    return 0;
end
$$;

-- @database password

-- The number kept in users.sign_password for a typed signature password: SHA-256 of the
-- number's decimal text, first four bytes big-endian, sign bit cleared. Kept in the kernel
-- and, for calls through the contract connection, in the contract databases too.
create or replace function get_password_display(p_password text, out i int)
language plpgsql immutable as
$$
declare
    t text := btrim(coalesce(p_password, ''), E' \t\n\r\f\v');
    n bigint;
    d bytea;
begin
    if t !~ '^[+-]?[0-9]+$' then
        raise exception '签字密码必须是整数';
    end if;
    begin
        n := t::bigint;
    exception when numeric_value_out_of_range then
        raise exception '签字密码必须是整数';
    end;
    d := sha256(convert_to(n::text, 'UTF8'));
    i := ((get_byte(d, 0)::bigint << 24) | (get_byte(d, 1)::bigint << 16)
          | (get_byte(d, 2)::bigint << 8) | get_byte(d, 3)::bigint) & 2147483647;
end
$$;

-- ---- signing ------------------------------------------------------------------------------
-- A signature is written only here, by the objects' owner: the module's login may not write
-- the signature columns, the letter or the log, and cannot read the password numbers. The
-- signer's password is checked in the signing call itself against the kernel's number,
-- reached through the foreign table kernel_sign_password (access.sql makes it).

-- @database contracts

-- Whether the typed password is the user's signature password. Only the signing calls it:
-- access.sql takes it away from everyone else.
create or replace function sign_password_matches(p_user_code text, p_password text)
returns boolean
language plpgsql stable security definer set search_path = public, pg_temp as
$$
declare
    n int;
begin
    begin
        n := get_password_display(p_password);
    exception when others then
        return false;  -- not a whole number: no user's password
    end;
    return exists (select 1 from kernel_sign_password k
                    where rtrim(k.userid) = rtrim(coalesce(p_user_code, '')) and k.sign_password = n);
end
$$;

-- The pending letter a signature at this level leaves (the finance check leaves it alone):
-- the manager's signature clears "Z" to "X" unless the general manager signed already, a
-- general manager's or chairman's clears it to "W" unless the manager did.
create or replace function sign_letter_after(p_level text, p_backup_n text,
                                             p_depart_signed text, p_general_signed text)
returns text
language sql immutable as
$$
    select case
        when p_level = 'checker' then p_backup_n
        when p_level = 'depart_manager' then
            case when rtrim(coalesce(p_general_signed, '')) = ''
                       and rtrim(coalesce(p_backup_n, '')) in ('Z', 'X') then 'X' else ' ' end
        else
            case when rtrim(coalesce(p_depart_signed, '')) = ''
                       and rtrim(coalesce(p_backup_n, '')) in ('Z', 'W') then 'W' else ' ' end
    end
$$;

-- One signature in the caller's transaction: the signer's password (none for the finance
-- check), then the level's column, the letter and the log line, written only while the
-- stored contract holds what the signer was shown (the p_read_* values, compared without
-- trailing blanks, null as blank), and the notice to the inputer. updated is the number of
-- contracts written: 0 when somebody changed it meanwhile. With the signature goes its
-- fingerprint record (contract_signature). A wrong password raises
-- "密码不对!" (SQLSTATE 28P01) and writes nothing.
create or replace function sign_contract(p_level text, p_orderno text, p_user_code text,
                                         p_password text, p_log_line text,
                                         p_read_backup_n text, p_read_sign_depart_manager text,
                                         p_read_sign_checker text,
                                         p_read_sign_general_manager text,
                                         p_read_sign_chairman text, p_read_inputer text,
                                         p_read_process_record text, p_title text,
                                         p_fromwho text, p_content text, p_userid text,
                                         out updated int)
language plpgsql security definer set search_path = public, pg_temp as
$$
begin
    if p_level is null or p_level not in ('checker', 'chairman', 'general_manager',
                                          'depart_manager') then
        raise exception '没有这一级签字: %', p_level;
    end if;
    if p_level <> 'checker' and not sign_password_matches(p_user_code, p_password) then
        raise exception '密码不对!' using errcode = 'invalid_password';
    end if;
    update ordera set
        sign_checker = case when p_level = 'checker' then p_user_code else sign_checker end,
        total_amount_sign = case when p_level = 'checker' then total_amount
                                 else total_amount_sign end,
        supplier_sign = case when p_level = 'checker' then supplier else supplier_sign end,
        sign_chairman = case when p_level = 'chairman' then p_user_code else sign_chairman end,
        sign_general_manager = case when p_level = 'general_manager' then p_user_code
                                    else sign_general_manager end,
        sign_depart_manager = case when p_level = 'depart_manager' then p_user_code
                                   else sign_depart_manager end,
        backup_n = sign_letter_after(p_level, backup_n, sign_depart_manager,
                                     sign_general_manager),
        process_record = coalesce(process_record, ' ') || p_log_line
     where rtrim(orderno) = rtrim(p_orderno)
       and coalesce(rtrim(backup_n), '') = coalesce(rtrim(p_read_backup_n), '')
       and coalesce(rtrim(sign_depart_manager), '') = coalesce(rtrim(p_read_sign_depart_manager), '')
       and coalesce(rtrim(sign_checker), '') = coalesce(rtrim(p_read_sign_checker), '')
       and coalesce(rtrim(sign_general_manager), '') = coalesce(rtrim(p_read_sign_general_manager), '')
       and coalesce(rtrim(sign_chairman), '') = coalesce(rtrim(p_read_sign_chairman), '')
       and coalesce(rtrim(inputer), '') = coalesce(rtrim(p_read_inputer), '')
       and coalesce(process_record, '') = coalesce(p_read_process_record, '');
    get diagnostics updated = row_count;
    if updated = 0 then
        return;
    end if;
    insert into bbs(title, fromwho, content, sendtime, userid, alluser)
        values (p_title, p_fromwho, p_content, localtimestamp(3), p_userid, 'N');
    -- What the signature covers, from the rows as this transaction now holds them.
    insert into contract_signature(orderno, level, signer, signed_at, fingerprint)
    select orderno, p_level, p_user_code, localtimestamp(3), contract_fingerprint(orderno)
      from ordera where rtrim(orderno) = rtrim(p_orderno);
end
$$;

-- @database miskernel

-- The check of the signature dialog's OK: 1 when the typed password is the user's signature
-- password, 0 otherwise. The number itself never leaves the server.
create or replace function sign_password_check(p_user_code text, p_password text,
                                               out accepted int)
language plpgsql stable security definer set search_path = public, pg_temp as
$$
declare
    n int;
begin
    begin
        n := get_password_display(p_password);
    exception when others then
        accepted := 0;  -- not a whole number: no user's password
        return;
    end;
    accepted := case when exists (select 1 from users
                                   where rtrim(UserID) = rtrim(coalesce(p_user_code, ''))
                                     and sign_password = n) then 1 else 0 end;
end
$$;
