select
    cart_id,
    customer_id,
    from_json(items_json, 'array<struct<sku:string,price:decimal(12,2),quantity:int,in_stock:boolean>>') as items,
    from_json(discounts_json, 'array<decimal(12,2)>') as discounts,
    source,
    device,
    to_timestamp(updated_at, 'yyyy-MM-dd HH:mm:ss') as updated_at
from __source('shop', 'carts')
where updated_at >= date_sub(current_date(), 30)
