with readings as (
    from read_csv('data/meters/*.csv', columns = {'meter_id': 'varchar', 'ts': 'timestamp', 'kwh': 'double'})
),
tariffs as (
    select * from __ref('ref_tariffs')
),

half_hourly as (
    select
        meter_id,
        time_bucket(interval '30 minutes', ts) as period_start,
        sum(kwh) as kwh
    from readings
    group by all
)

select
    h.meter_id,
    h.period_start,
    h.kwh,
    t.rate_per_kwh,
    h.kwh * t.rate_per_kwh as cost,
    sum(h.kwh) over (partition by h.meter_id, h.period_start::date order by h.period_start) as kwh_day_to_date,
    h.kwh > 2 * avg(h.kwh) over (partition by h.meter_id order by h.period_start rows between 47 preceding and 1 preceding) as is_spike
from half_hourly h
asof join tariffs t
    on h.period_start >= t.valid_from
