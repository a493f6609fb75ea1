with shipments as (
    select * from __ref('stg_tms__shipments')
),
shipment_legs as (
    select * from __ref('stg_tms__shipment_legs')
),
carriers as (
    select * from __ref('stg_tms__carriers')
),
orders as (
    select * from __ref('fct_orders')
),
warehouses as (
    select * from __ref('dim_warehouses')
),
postal_zones as (
    select * from __ref('ref_postal_zones')
),
holidays as (
    select * from __ref('ref_public_holidays')
),
rates as (
    select * from __ref('stg_tms__rate_cards')
),

leg_summary as (
    select
        shipment_id,
        count(*) as leg_count,
        min(departed_at) as first_departure_at,
        max(arrived_at) as final_arrival_at,
        sum(distance_km) as total_distance_km,
        max_by(status, updated_at) as latest_leg_status,
        array_agg(object_construct('carrier', carrier_id, 'mode', transport_mode, 'km', distance_km))
            within group (order by leg_sequence) as legs
    from shipment_legs
    group by shipment_id
),

promised as (
    select
        s.shipment_id,
        dateadd(day, r.transit_days, s.handed_over_at::date) as naive_promise_date,
        (
            select count(*)
            from holidays h
            where h.country_code = pz.country_code
              and h.holiday_date between s.handed_over_at::date and dateadd(day, r.transit_days, s.handed_over_at::date)
        ) as holidays_in_window
    from shipments s
    left join postal_zones pz
        on pz.postal_prefix = left(s.destination_postal_code, 3)
        and pz.country_code = s.destination_country
    left join rates r
        on r.carrier_id = s.carrier_id
        and r.service_level = s.service_level
        and r.zone = pz.zone
        and s.handed_over_at >= r.valid_from
        and (r.valid_to is null or s.handed_over_at < r.valid_to)
)

select
    s.shipment_id,
    s.order_id,
    o.customer_id,
    o.sales_channel,
    w.warehouse_code,
    w.region as origin_region,
    s.destination_country,
    c.carrier_name,
    s.service_level,
    s.handed_over_at,
    ls.first_departure_at,
    ls.final_arrival_at,
    ls.leg_count,
    ls.total_distance_km,
    ls.latest_leg_status,
    ls.legs,
    dateadd(day, p.holidays_in_window, p.naive_promise_date) as promised_date,
    ls.final_arrival_at::date <= dateadd(day, p.holidays_in_window, p.naive_promise_date) as delivered_on_time,
    datediff('hour', s.handed_over_at, ls.final_arrival_at) as hours_in_transit,
    s.weight_grams / 1000.0 as weight_kg,
    s.declared_value,
    case
        when ls.final_arrival_at is null and datediff('day', s.handed_over_at, current_timestamp()) > 14 then 'lost'
        when ls.final_arrival_at is null then 'in_transit'
        else 'delivered'
    end as delivery_state
from shipments s
inner join orders o on o.order_id = s.order_id
left join leg_summary ls on ls.shipment_id = s.shipment_id
left join carriers c on c.carrier_id = s.carrier_id
left join warehouses w on w.warehouse_id = s.origin_warehouse_id
left join promised p on p.shipment_id = s.shipment_id
where s.handed_over_at is not null
