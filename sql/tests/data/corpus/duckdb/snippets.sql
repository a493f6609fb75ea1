-- Shorter DuckDB models, one statement each.

from __ref('fct_orders');

from __ref('fct_orders') where order_total > 100 order by order_total desc limit 10;

from __ref('dim_customers') select distinct country order by all;

select range as day_offset, current_date + range::int as day from range(0, 30);

select unnest([1, 2, 3]) as x, unnest(['a', 'b', 'c']) as y;

select * from generate_series(timestamp '2024-01-01', timestamp '2024-01-02', interval 1 hour) as t(hour_start);

select customer_id, count(*) as n from __ref('fct_orders') group by all having n > 1 qualify row_number() over (order by n desc) <= 10;

select * replace (upper(country) as country) from __ref('dim_customers');

select s[1:3] as prefix, s[-2:] as suffix, s[:2] as head from (select 'abcdef' as s);

select epoch_ms(1700000000000) as ts, make_timestamp(2024, 1, 1, 0, 0, 0.0) as ts2, today() as d;

select {'a': 1, 'b': [1, 2], 'c': {'d': true}} as nested, [1, 2, 3] as xs, ['x', 'y'][2] as y;

select a, b, (a // b) as int_div, a % b as remainder from (values (7, 2), (9, 4)) as v(a, b);

select zone_id, borough from 'data/zones.parquet' where borough <> 'Unknown' order by zone_id;

pivot __ref('fct_orders') on channel in ('web', 'app', 'retail') using sum(amount) as total group by region order by region limit 100;

pivot (from __ref('fct_orders') where ordered_at >= date '2024-01-01') on year(ordered_at) using sum(amount);

unpivot __ref('stg_finance__monthly_budget') on jan, feb, mar, apr, may, jun into name budget_month value budget_amount;

unpivot __ref('stg_finance__quarterly_metrics') on (q1_sales, q1_returns) as q1, (q2_sales, q2_returns) as q2 into name quarter value sales, returns;

select region, web, app from (pivot_wider __ref('fct_orders') on channel using sum(amount)) where web > 0;

pivot_longer __ref('stg_finance__monthly_budget') on columns('^m_[0-9]+$') into name budget_month value budget_amount;

select
    * exclude (raw_payload, ingested_at,) rename (evt as event_name,),
    [utm_source, utm_medium, utm_campaign,] as utm,
    map {'source': utm_source, 'medium': utm_medium,} as utm_map
from (values ('web', 'cpc', 'spring',), ('app', 'push', 'summer',)) as u(utm_source, utm_medium, utm_campaign)
cross join __ref('stg_events');

-- A tenth of the sessions for the sampling dashboard, newest first.
select session_id, started_at
from __ref('fct_sessions')
order by started_at desc
limit 10%;
