-- Shorter BigQuery models, one statement each.

select * from `acme-prod.staging.orders` where order_date = current_date('America/New_York');

select
    user_id,
    st_geogpoint(longitude, latitude) as location,
    st_distance(st_geogpoint(longitude, latitude), st_geogpoint(-0.1276, 51.5072)) / 1000 as km_from_london
from __ref('stg_app__user_locations');

select user_id, event_ts, event_name
from __ref('stg_app__events')
qualify row_number() over (partition by user_id order by event_ts desc) <= 5;

select
    order_id,
    item.sku,
    item.quantity,
    item_index
from __ref('stg_shop__orders') as o, unnest(o.items) as item with offset as item_index;

select d as calendar_date, extract(dayofweek from d) in (1, 7) as is_weekend
from unnest(generate_date_array('2020-01-01', date_add(current_date(), interval 1 year))) as d;

select * from __ref('fct_orders') where order_id in (select order_id from __ref('fct_refunds'))
except distinct
select * from __ref('fct_orders') where order_date < '2020-01-01';

select
    countif(status = 'active') as active,
    countif(status = 'churned') as churned,
    safe_divide(countif(status = 'churned'), count(*)) as churn_rate,
    hll_count.merge(user_sketch) as approx_users
from __ref('int_account_status');

select as value struct(1 as a, 'x' as b);

select
    session_key,
    (select count(*) from unnest(timeline) as t where t.event_name = 'page_view') as page_view_count,
    (select string_agg(t.page_path, ' -> ' order by t.event_ts) from unnest(timeline) as t) as path
from __ref('int_ga4__sessions');

select
    date_trunc(order_date, month) as order_month,
    sum(net_amount_usd) as revenue,
    sum(sum(net_amount_usd)) over (order by date_trunc(order_date, month)) as cumulative_revenue,
    percentile_cont(net_amount_usd, 0.5) over (partition by date_trunc(order_date, month)) as median_in_month
from __ref('fct_orders')
group by 1, net_amount_usd;

select
    to_json_string(struct(order_id, net_amount)) as payload,
    array(select x from unnest([3, 1, 2]) as x order by x) as sorted_values,
    [1, 2, 3][offset(1)] as second,
    interval 3 day + interval 2 hour as span,
    date '2024-02-29' + 1 as next_day,
    timestamp '2024-01-01 12:00:00+00' as ts_literal,
    datetime '2024-01-01 12:00:00' as dt_literal,
    numeric '12.50' as price
from __ref('fct_orders')
limit 10;

select * from __ref('dim_users') where email like '%@example.com' and not regexp_contains(email, r'\+test');

select
    coalesce(a.user_id, b.user_id) as user_id,
    a.first_seen,
    b.last_seen
from __ref('first_seen') a
full join __ref('last_seen') b on a.user_id = b.user_id
where a.first_seen is distinct from b.last_seen;

select region, grouping(region) as is_total, sum(revenue) as revenue
from __ref('fct_regional_revenue')
group by rollup (region)
order by is_total, region;

select
    quarter_label,
    metric,
    value
from __ref('rpt_quarterly_kpis')
unpivot ((revenue, orders) for quarter_label in ((q1_revenue, q1_orders) as 1, (q2_revenue, q2_orders) as 2))
unpivot (value for metric in (revenue as 'revenue_usd', orders as 'order_count'));

select
    session_id,
    (select as struct min(event_ts) as first_ts, max(event_ts) as last_ts from unnest(events)).*,
    (landing_page).regexp_extract(r'^https?://[^/]+(/[^?]*)') as landing_path,
    json_query_array(payload, '$.items')[safe_offset(0)] as first_item
from __ref('int_ga4__sessions');

-- Customers from both CRMs, their columns matched by name.
select customer_id, email, created_at from __ref('stg_crm_a__customers')
full outer union all by name on (customer_id, email)
select email, customer_id, signup_ts as created_at from __ref('stg_crm_b__customers');

select order_id, amount from __ref('stg_shop__orders')
inner union distinct corresponding
select amount, order_id from __ref('stg_pos__orders');

-- Web and app sessions stacked by column name, then trimmed for the dashboard.
from __ref('stg_web__sessions')
|> select session_id, user_id, started_at, 'web' as channel,
|> left outer union all corresponding (select session_id, user_id, started_at, 'app' as channel from __ref('stg_app__sessions')),
|> drop user_id,
|> order by started_at desc,
|> limit 1000;
