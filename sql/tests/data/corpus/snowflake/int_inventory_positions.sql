with movements as (
    select * from __ref('stg_wms__stock_movements')
),
prices as (
    select * from __ref('stg_erp__standard_costs')
),

signed as (
    select
        warehouse_id,
        sku,
        movement_ts,
        case movement_type
            when 'receipt' then quantity
            when 'return' then quantity
            when 'shipment' then -quantity
            when 'adjustment' then quantity * sign(adjustment_direction)
            else 0
        end as quantity_delta
    from movements
),

running as (
    select
        warehouse_id,
        sku,
        movement_ts,
        quantity_delta,
        sum(quantity_delta) over (
            partition by warehouse_id, sku
            order by movement_ts
            rows between unbounded preceding and current row
        ) as on_hand
    from signed
)

select
    r.warehouse_id,
    r.sku,
    r.movement_ts,
    r.quantity_delta,
    r.on_hand,
    p.unit_cost,
    r.on_hand * p.unit_cost as inventory_value,
    p.effective_from as cost_effective_from
from running r
asof join prices p
    match_condition (r.movement_ts >= p.effective_from)
    on r.sku = p.sku
