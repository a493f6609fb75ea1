-- Checkout payloads land as JSON text; the SQL/JSON functions pull out typed fields.
with source as (
    select * from __ref('raw_lake__checkout_events')
),

parsed as (
    select
        event_id,
        json_value(payload, 'lax $.order.id' returning varchar null on empty null on error) as order_id,
        json_value(payload, 'lax $.order.total' returning double default 0 on empty default -1 on error) as order_total,
        json_value(payload, 'strict $.order.currency' returning varchar(3) error on error) as currency,
        json_query(payload format json, 'lax $.order.items[*].sku' with array wrapper) as item_skus,
        json_query(payload format json encoding utf8, 'strict $.order.shipping' without array wrapper null on error) as shipping,
        json_query(payload, 'lax $.order.coupons' with conditional array wrapper empty array on empty null on error) as coupons,
        json_query(payload, 'lax $.customer.email' omit quotes on scalar string) as customer_email,
        json_query(payload, 'lax $.customer.tags' with unconditional wrapper keep quotes empty object on error) as customer_tags,
        json_query(payload, 'lax $.order.items[$i]' passing item_index as i returning varchar format json) as picked_item,
        json_exists(payload, 'lax $.order.gift_message' false on error) as is_gift,
        json_exists(payload, 'strict $.order.items[*] ? (@.qty > $n)' passing 10 as n, event_id as e unknown on error) as has_bulk_item
    from source
)

select
    *,
    json_object('order_id' value order_id, key 'total' value order_total absent on null with unique keys returning varchar) as order_summary,
    json_array(order_id, currency, order_total null on null returning varchar) as order_tuple
from parsed;

select
    customer_id,
    json_arrayagg(order_id order by ordered_at absent on null) as order_ids,
    json_arrayagg(item_skus format json order by ordered_at returning varchar) as sku_lists,
    json_objectagg(key order_id value order_total) as totals_by_order
from __ref('stg_lake__orders')
group by customer_id;
