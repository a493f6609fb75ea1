with lanes as (
    select * from __ref('stg_lake__lanes')
),
shipments as (
    select * from __ref('stg_lake__shipments')
),
hubs as (
    select * from __ref('dim_hubs')
),

lane_performance as (
    select
        s.origin_hub_id,
        s.destination_hub_id,
        count(*) as shipments,
        avg(date_diff('hour', s.departed_at, s.arrived_at)) as avg_hours,
        approx_percentile(date_diff('hour', s.departed_at, s.arrived_at), 0.9) as p90_hours,
        sum(s.weight_kg) as total_weight_kg,
        count_if(s.arrived_at > s.promised_at) as late_shipments
    from shipments s
    where s.departed_at >= current_date - interval '60' day
    group by 1, 2
)

select
    l.lane_id,
    o.hub_code as origin,
    d.hub_code as destination,
    great_circle_distance(o.latitude, o.longitude, d.latitude, d.longitude) as distance_km,
    lp.shipments,
    lp.avg_hours,
    lp.p90_hours,
    lp.total_weight_kg,
    cast(lp.late_shipments as double) / nullif(lp.shipments, 0) as late_rate,
    l.contracted_hours,
    lp.p90_hours > l.contracted_hours as breaches_contract,
    rank() over (partition by o.hub_code order by lp.shipments desc) as origin_lane_rank
from lanes l
join hubs o on o.hub_id = l.origin_hub_id
join hubs d on d.hub_id = l.destination_hub_id
left join lane_performance lp
    on lp.origin_hub_id = l.origin_hub_id
    and lp.destination_hub_id = l.destination_hub_id
where l.is_active
