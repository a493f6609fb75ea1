with readings as (
    select * from __ref('stg_iot__readings')
),
calibrations as (
    select * from __ref('stg_iot__calibrations')
),
weather as (
    select * from __ref('stg_weather__hourly')
)

select
    r.device_id,
    r.reading_ts,
    r.raw_value,
    r.raw_value * c.scale + c.offset_value as calibrated_value,
    c.calibrated_at,
    w.temperature_c,
    w.humidity_pct
from readings r
asof left join calibrations c
    on r.device_id = c.device_id
    and r.reading_ts >= c.calibrated_at
asof join weather w
    on r.site_id = w.site_id
    and r.reading_ts >= w.observed_at
