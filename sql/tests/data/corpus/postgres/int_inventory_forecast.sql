with sales as (
    select * from __ref('fct_order_items')
),
stock as (
    select * from __ref('int_inventory_positions')
),
purchase_orders as (
    select * from __ref('stg_erp__purchase_orders')
),
lead_times as (
    select * from __ref('stg_erp__supplier_lead_times')
),

daily_demand as (
    select
        sku,
        order_date::date as demand_date,
        sum(quantity) as units
    from sales
    where order_date >= current_date - 120
    group by 1, 2
),

demand_stats as (
    select
        sku,
        avg(units) as avg_daily_units,
        stddev_pop(units) as stddev_daily_units,
        regr_slope(units, extract(epoch from demand_date) / 86400) as daily_trend,
        count(*) as selling_days
    from daily_demand
    group by sku
),

current_stock as (
    select distinct on (sku) sku, on_hand, movement_ts
    from stock
    order by sku, movement_ts desc
),

inbound as (
    select
        po.sku,
        sum(po.quantity_open) as inbound_units,
        min(po.expected_on) as next_arrival
    from purchase_orders po
    where po.status in ('confirmed', 'shipped')
      and po.expected_on >= current_date
    group by po.sku
)

select
    cs.sku,
    cs.on_hand,
    coalesce(i.inbound_units, 0) as inbound_units,
    i.next_arrival,
    ds.avg_daily_units,
    ds.stddev_daily_units,
    lt.lead_time_days,
    ceil(1.65 * ds.stddev_daily_units * sqrt(lt.lead_time_days)) as safety_stock,
    ceil(ds.avg_daily_units * lt.lead_time_days + 1.65 * ds.stddev_daily_units * sqrt(lt.lead_time_days)) as reorder_point,
    case
        when ds.avg_daily_units is null or ds.avg_daily_units = 0 then null
        else (cs.on_hand + coalesce(i.inbound_units, 0)) / ds.avg_daily_units
    end as days_of_cover,
    current_date + (cs.on_hand / nullif(ds.avg_daily_units, 0))::int as projected_stockout_date,
    cs.on_hand + coalesce(i.inbound_units, 0)
        < ceil(ds.avg_daily_units * lt.lead_time_days + 1.65 * ds.stddev_daily_units * sqrt(lt.lead_time_days)) as needs_reorder
from current_stock cs
left join demand_stats ds on ds.sku = cs.sku
left join inbound i on i.sku = cs.sku
left join lateral (
    select l.lead_time_days
    from lead_times l
    where l.sku = cs.sku
    order by l.valid_from desc
    limit 1
) lt on true
