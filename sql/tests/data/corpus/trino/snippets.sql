-- Shorter Trino models, one statement each.

select * from __ref('stg_lake__events') tablesample bernoulli (1);

select region, country, sum(revenue) as revenue
from __ref('fct_revenue')
group by grouping sets ((region, country), (region), ())
order by region, country;

select x, y from (values (1, 'a'), (2, 'b')) as t (x, y);

select regexp_extract(url, 'utm_source=([^&]+)', 1) as utm_source, url_extract_host(url) as host
from __ref('stg_lake__page_views');

select
    cast(ts as timestamp(3) with time zone) as ts_tz,
    ts at time zone 'America/Sao_Paulo' as ts_sp,
    to_unixtime(ts) as epoch_seconds,
    date_trunc('hour', ts) as hour_start,
    cast('2024-01-01' as date) + interval '3' month as later
from __ref('stg_lake__events');

select user_id, array_join(array_sort(array_distinct(array_agg(page))), ',') as pages
from __ref('stg_lake__page_views')
group by user_id
having count(*) > 3;

select * from __ref('fct_orders') order by total_amount desc offset 10 rows fetch first 10 rows with ties;

select zip(array[1, 2], array['a', 'b']) as pairs, map(array['k'], array[1]) as m, array[1, 2] || 3 as appended;

select user_id from __ref('fct_user_metrics') where purchases > 0
union distinct
select user_id from __ref('fct_trials') where converted;
