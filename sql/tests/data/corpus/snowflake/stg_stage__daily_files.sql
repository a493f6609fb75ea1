// Loads the daily export straight from the stage; the first columns are positional.
select
    t.$1::varchar as order_id,
    t.$2::number(38, 2) as amount,
    t.$3::timestamp_ntz as ordered_at,
    metadata$filename as source_file
from @raw.landing.orders_stage/daily/2024/ (file_format => 'raw.landing.csv_format', pattern => '.*[.]csv[.]gz') t
where t.$1 is not null;

-- Hierarchy of accounts with the directed join order fixed for the optimizer.
select
    a.account_id,
    p.account_name as parent_name,
    nth_value(a.account_name, 2) from first ignore nulls over (partition by a.region order by a.created_at) as second_account,
    end::date as end_date
from __ref('stg_accounts') a
inner directed join __ref('stg_accounts') p on a.parent_id = p.account_id
left outer directed join __ref('stg_regions') r on r.region_id = a.region
where a.status like any ('active%', 'trial%')
  and a.note not like '%\_test' escape '\'
fetch 1000 rows only
