with deliveries as (
    select * from __ref('stg_logistics__deliveries')
)

select
    region,
    carrier,
    count(*) as deliveries,
    avg(extract(epoch from delivered_at - shipped_at) / 86400) as avg_days,
    percentile_cont(array[0.5, 0.9, 0.99]) within group (order by delivered_at - shipped_at) as duration_percentiles,
    percentile_disc(0.5) within group (order by delivered_at - shipped_at) as median_duration,
    mode() within group (order by delivery_hour) as most_common_hour,
    stddev_samp(extract(epoch from delivered_at - shipped_at)) as stddev_seconds,
    bool_and(delivered_at <= promised_at) as always_on_time,
    bool_or(delivered_at > promised_at + interval '2 days') as any_badly_late,
    string_agg(distinct failure_reason, '; ' order by failure_reason) as failure_reasons,
    array_agg(delivery_id order by delivered_at desc) filter (where delivered_at > promised_at) as late_delivery_ids
from deliveries
where shipped_at >= now() - interval '90 days'
group by grouping sets ((region, carrier), (region), ())
having count(*) >= 20
order by region nulls last, carrier nulls last
