-- More Databricks fragments.

select * from __ref('fct_orders_semi_anti') distribute by customer_id sort by order_ts desc;

select customer_id, collect_list(struct(order_ts, total_amount)) as history from __ref('fct_orders_semi_anti') group by customer_id;

select inline(array(struct(1, 'a'), struct(2, 'b'))) as (id, label);

select id, explode_outer(tags) as tag from __ref('dim_products');

select * from __ref('events') where event_date between '2024-01-01' and '2024-01-31' and event_name in ('a', 'b') limit 1000;

select date_add(current_date(), -1) as yesterday, to_date('2024-03-01', 'yyyy-MM-dd') - 1 as leap_check, current_timestamp()::date as today;

select transform(user_id, event_name) using 'python3 sessionize.py' as (user_id, session_id) from __ref('stg_events');

-- Exploded attributes; the lateral view's columns written without AS.
select o.order_id, attr_key, attr_value
from __ref('stg_orders__json') as o
lateral view explode(o.attributes) attrs attr_key, attr_value
where attr_value is not null;

-- Fiscal periods as an inline table of their own.
values ('FY24-Q1', date '2023-02-01'), ('FY24-Q2', date '2023-05-01')
    as fiscal_quarters(quarter_name, starts_on);

select *
from (values (1, 'bronze'), (2, 'silver'), (3, 'gold')) as (tier_rank, tier_name)
cross join __ref('dim_customers') tablesample (10 percent) as c;

select transform (user_id, raw_agent)
    row format delimited fields terminated by '\t'
    using 'python parse_agent.py'
    as (user_id bigint, browser string, os string)
from __ref('stg_events__exploded');

-- A streaming bronze table over newly landed files, and the silver table read as a stream.
select
    e.value:event_id::string as event_id,
    e.value:ts::timestamp as event_ts,
    current_timestamp() as ingested_at
from stream read_files('s3://landing/events/', format => 'json') as e;

select s.event_id, s.event_ts, d.device_type
from stream live.silver_events as s
left join live.dim_devices as d on d.device_id = s.device_id;
