-- Shorter Snowflake models and model fragments, one statement each.

select top 100 * from __ref('fct_orders') sample (10 rows);

select * from __ref('stg_web__events') tablesample bernoulli (2.5) seed (42);

select
    src:customer.name::string as customer_name,
    src['customer']['email']::string as email,
    src:items[0]:sku::string as first_sku,
    array_size(src:items) as item_count,
    get_path(src, 'shipping.address.city')::string as city
from __source('shop', 'raw_orders');

select account_id, month, amount
from __ref('int_monthly_revenue')
    pivot (sum(amount) for month in (any order by month))
order by account_id;

select seq4() + 1 as n, uniform(1, 100, random(7)) as draw, uuid_string() as id
from table(generator(rowcount => 1000));

select *
from __ref('stg_billing__invoices')
where invoice_date between date_trunc('quarter', current_date) and last_day(current_date, 'quarter')
  and status ilike 'paid%'
  and regexp_like(invoice_number, '^INV-[0-9]{6}$')
limit 500 offset 1000;

select
    account_id,
    listagg(distinct plan_code, '|') within group (order by plan_code) as plans,
    array_unique_agg(feature) as features,
    approx_count_distinct(user_id) as approx_users,
    hll(user_id) as user_sketch,
    percentile_cont(0.9) within group (order by latency_ms) as p90_latency
from __ref('fct_feature_usage')
group by account_id;

select *
from __ref('dim_customers') before(statement => '01b2c3d4-0000-1111-2222-333344445555')
where lifecycle_stage = 'vip';

select t.*, row_number() over (order by t.updated_at desc) as recency_rank
from __ref('stg_crm__contacts') as t
qualify recency_rank <= 3 and t.email is not null;

select
    time_slice(event_ts, 15, 'MINUTE') as bucket_start,
    count(*) as events,
    count(distinct anonymous_id) as visitors
from __ref('stg_web__events')
group by 1
order by 1 desc
fetch first 96 rows only;

select * replace (round(amount, 2) as amount, upper(currency) as currency)
from __ref('stg_payments__charges');

select
    to_char(d.date_day, 'YYYY-MM') as year_month,
    dayname(d.date_day) as weekday,
    iff(dayofweekiso(d.date_day) in (6, 7), 'weekend', 'weekday') as day_type,
    d.date_day = last_day(d.date_day) as is_month_end
from __ref('util_days') d;

select employee_id, manager_id, level
from __ref('stg_hr__employees')
connect by manager_id = prior employee_id
start with title = 'Chief Executive Officer';

select product_id, try_cast(weight_text as number(10, 3)) as weight, weight_text::variant as raw_weight
from __source('catalog', 'products')
where not (weight_text is null or weight_text = '');

select hash(customer_id, order_date) as surrogate_key, sha2(email, 256) as email_sha, *
from __ref('stg_shop__orders');

select o.order_id, c.segment, r.region_name
from __ref('stg_orders') as o
left directed join __ref('dim_customers') as c on c.customer_id = o.customer_id
full outer directed join __ref('dim_regions') as r on r.region_id = c.region_id
where o.ordered_at >= :1 and o.channel = :channel;

select t.$1 as raw_line, metadata$filename as file_name
from @"RAW"."LANDING"."vendor files"/2024/ (file_format => 'csv_fmt', pattern => '.*[.]csv') t;

select $1:order_id::number as order_id, $1:total::number(12, 2) as total
from '@raw.landing.orders_stage/daily/' (file_format => 'json_fmt');

select s.value:sku::string as sku, s.value:qty::number as qty
from table(flatten(input => parse_json(:payload))) s sample (50)
where {fn ucase(s.value:status::string)} = 'SHIPPED' and s.value:shipped_on::date >= {d '2024-01-01'};

-- A legacy model's outer join in the WHERE clause.
select o.order_id, o.amount, r.refund_amount
from __ref('stg_orders') o, __ref('stg_refunds') r
where o.order_id = r.order_id (+)
    and r.refunded_at (+) >= '2024-01-01';
