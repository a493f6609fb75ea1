-- One row per line item, flattened out of the order payload.
with orders as (
    select * from __source('shop', 'orders')
),

items as (
    select
        o.id as order_id,
        f.index as line_number,
        f.value:sku::varchar as sku,
        f.value:"productId"::number as product_id,
        f.value:quantity::int as quantity,
        f.value:price.amount::number(12, 2) as unit_price,
        upper(f.value:price.currency::varchar) as currency_code,
        f.value:attributes as attributes
    from orders as o,
        lateral flatten(input => o.payload:items, outer => true) as f
    where f.value is not null
),

attributes as (
    select
        i.order_id,
        i.line_number,
        object_agg(a.key, a.value) as attribute_map,
        count(*) as attribute_count
    from items as i,
        lateral flatten(input => i.attributes) a
    group by 1, 2
)

select
    i.order_id,
    i.line_number,
    i.sku,
    i.product_id,
    i.quantity,
    i.unit_price,
    i.quantity * i.unit_price as line_amount,
    i.currency_code,
    a.attribute_map,
    zeroifnull(a.attribute_count) as attribute_count
from items i
left join attributes a
    on i.order_id = a.order_id
    and i.line_number = a.line_number
