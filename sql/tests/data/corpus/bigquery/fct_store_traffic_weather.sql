with footfall as (
    select * from __ref('stg_sensors__store_footfall')
),
weather as (
    select * from __ref('stg_weather__daily')
),
stores as (
    select * from __ref('dim_stores')
),
holidays as (
    select * from __ref('ref_public_holidays')
),

daily as (
    select
        store_id,
        date(counted_at, 'Europe/London') as visit_date,
        sum(entries) as visitors,
        max(entries) as peak_quarter_hour
    from footfall
    group by 1, 2
)

select
    d.store_id,
    s.store_name,
    s.format,
    d.visit_date,
    d.visitors,
    d.peak_quarter_hour,
    w.max_temp_c,
    w.precipitation_mm,
    w.precipitation_mm > 5 as rainy_day,
    h.holiday_name is not null as is_holiday,
    avg(d.visitors) over (
        partition by d.store_id, extract(dayofweek from d.visit_date)
        order by d.visit_date
        rows between 8 preceding and 1 preceding
    ) as same_weekday_baseline,
    safe_divide(d.visitors, avg(d.visitors) over (
        partition by d.store_id, extract(dayofweek from d.visit_date)
        order by d.visit_date
        rows between 8 preceding and 1 preceding
    )) - 1 as uplift_vs_baseline
from daily d
join stores s using (store_id)
left join weather w
    on w.station_id = s.nearest_station_id
    and w.observation_date = d.visit_date
left join holidays h
    on h.country_code = s.country_code
    and h.holiday_date = d.visit_date
