with orders as (
    select * from __ref('fct_orders')
),
picks as (
    select * from __ref('stg_wms__picks')
),
packs as (
    select * from __ref('stg_wms__packs')
),
dispatches as (
    select * from __ref('stg_wms__dispatches')
),
warehouses as (
    select * from __ref('dim_warehouses')
),
cutoffs as (
    select * from __ref('ref_carrier_cutoffs')
),

timeline as (
    select
        o.order_id,
        o.warehouse_id,
        o.order_ts,
        min(pk.picked_at) as first_pick_at,
        max(pk.picked_at) as last_pick_at,
        max(pa.packed_at) as packed_at,
        max(d.dispatched_at) as dispatched_at,
        max(d.carrier_code) as carrier_code
    from orders o
    left join picks pk on pk.order_id = o.order_id
    left join packs pa on pa.order_id = o.order_id
    left join dispatches d on d.order_id = o.order_id
    where o.order_ts >= dateadd(day, -60, trunc(getdate()))
    group by o.order_id, o.warehouse_id, o.order_ts
),

with_cutoff as (
    select
        t.*,
        w.warehouse_code,
        w.time_zone,
        convert_timezone(w.time_zone, t.order_ts) as order_ts_local,
        c.cutoff_time,
        case
            when convert_timezone(w.time_zone, t.order_ts)::time <= c.cutoff_time
                then trunc(convert_timezone(w.time_zone, t.order_ts))
            else dateadd(day, 1, trunc(convert_timezone(w.time_zone, t.order_ts)))
        end as target_dispatch_date
    from timeline t
    join warehouses w on w.warehouse_id = t.warehouse_id
    left join cutoffs c
        on c.warehouse_id = t.warehouse_id
        and c.carrier_code = nvl(t.carrier_code, 'DEFAULT')
)

select
    warehouse_code,
    trunc(order_ts_local) as order_date,
    count(*) as orders,
    sum(case when trunc(convert_timezone(time_zone, dispatched_at)) <= target_dispatch_date then 1 else 0 end) as dispatched_on_time,
    sum(case when dispatched_at is null then 1 else 0 end) as not_dispatched,
    avg(datediff(minute, order_ts, first_pick_at)) as avg_minutes_to_pick,
    avg(datediff(minute, first_pick_at, packed_at)) as avg_minutes_pick_to_pack,
    avg(datediff(minute, packed_at, dispatched_at)) as avg_minutes_pack_to_dispatch,
    median(datediff(minute, order_ts, dispatched_at)) as median_minutes_to_dispatch,
    percentile_cont(0.95) within group (order by datediff(minute, order_ts, dispatched_at)) as p95_minutes_to_dispatch,
    sum(case when trunc(convert_timezone(time_zone, dispatched_at)) <= target_dispatch_date then 1 else 0 end)::float
        / nullif(count(*), 0) as on_time_rate,
    avg(sum(case when trunc(convert_timezone(time_zone, dispatched_at)) <= target_dispatch_date then 1 else 0 end)::float / nullif(count(*), 0))
        over (partition by warehouse_code order by trunc(order_ts_local) rows between 6 preceding and current row) as on_time_rate_7d
from with_cutoff
group by 1, 2
