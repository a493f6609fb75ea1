-- Each reading with the price in force at its time; a sample of the result for QA.
with readings as (
    select
        sensor_id: r.sensor_id,
        reading_at: r.ts,
        value_sq: r.value ** 2,
        bucket: r.value // 10,
        tags: list_transform(r.tags, lambda t: lower(t)),
        total: list_reduce(r.values, lambda a, b: a + b)
    from __ref('stg_readings') r
    where r.sensor_id in (1, 2, 3,)
),

priced as (
    select rd.*, p.price
    from readings rd
    asof left join __ref('stg_prices') p on rd.sensor_id = p.sensor_id and rd.reading_at >= p.valid_from
)

select
    sensor_id,
    count(*) filter (value_sq > 100) as high_readings,
    count(*) filter (where bucket = 0) as low_readings,
    avg(price) as avg_price
from priced
group by all
order by all
using sample 10%;

select * from __ref('stg_events') e
asof right join __ref('stg_sessions') s on e.user_id = s.user_id and e.ts >= s.started_at
asof anti join __ref('stg_bots') b on e.user_id = b.user_id and e.ts >= b.flagged_at;

select * from __ref('stg_events') where ts > now() - interval 1 day using sample reservoir(200 rows) repeatable (42);

select * from __ref('stg_events') tablesample reservoir(20%)
