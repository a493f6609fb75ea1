from __ref('stg_files__trips') t
join read_parquet('data/zones.parquet') z on t.pickup_zone_id = z.zone_id
select
    z.borough,
    z.zone_name,
    date_trunc('week', t.pickup_at) as week_start,
    count(*) as trips,
    sum(t.fare_amount) as fares,
    avg(t.tip_rate) as avg_tip_rate
where t.pickup_at >= date '2023-01-01'
group by all
qualify row_number() over (partition by week_start order by trips desc) <= 20
