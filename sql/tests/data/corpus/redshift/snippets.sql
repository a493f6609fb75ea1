-- Shorter Redshift models, one statement each.

select approximate count(*) as rows_estimate from __ref('fct_events');

select
    user_id,
    listagg(page, ' > ') within group (order by viewed_at) over (partition by session_id) as journey
from __ref('stg_web__page_views');

select sysdate as loaded_at, current_date as load_date, getdate() - interval '1 hour' as window_start;

select * from __ref('stg_crm__leads') where lead_source ~ '^(web|ads)_' and created_at > '2024-01-01'::timestamp;

select order_id, convert(varchar(20), order_total) as total_text, cast(order_total as decimal(18, 2)) as total
from __ref('fct_orders');

select region, median(order_total) as median_total, percentile_cont(0.9) within group (order by order_total) as p90
from __ref('fct_orders')
group by region;

select
    date_part(dow, order_date) as weekday,
    date_part('hour', order_ts) as hour,
    extract(epoch from order_ts)::bigint as order_epoch,
    to_char(order_ts, 'YYYY-MM-DD HH24:MI') as order_minute,
    months_between(getdate(), order_ts) as months_ago,
    last_day(order_date) as month_end
from __ref('fct_orders');

select * from __ref('fct_orders') where nvl(channel, 'unknown') not in ('internal', 'test') limit 100;
