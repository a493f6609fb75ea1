with orders as (
    select * from __ref('stg_lake__orders_raw')
)

select
    o.order_id,
    item_index,
    item.sku,
    item.quantity,
    item.unit_price,
    item.quantity * item.unit_price as line_total,
    tag
from orders o
cross join unnest(o.items) with ordinality as t(item, item_index)
left join unnest(o.tags) as tg(tag) on true
where cardinality(o.items) > 0
