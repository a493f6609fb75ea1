with carts as (
    select * from __ref('stg_shop__carts')
)

select
    cart_id,
    customer_id,
    transform(items, i -> i.price * i.quantity) as line_totals,
    aggregate(items, cast(0 as decimal(12, 2)), (acc, i) -> acc + i.price * i.quantity) as cart_total,
    filter(items, i -> i.quantity > 1) as multi_quantity_items,
    exists(items, i -> i.sku like 'GIFT-%') as has_gift_card,
    forall(items, i -> i.in_stock) as all_in_stock,
    array_sort(transform(items, i -> i.sku)) as sorted_skus,
    zip_with(items, discounts, (i, d) -> named_struct('sku', i.sku, 'net', i.price - coalesce(d, 0))) as net_items,
    map_from_arrays(transform(items, i -> i.sku), transform(items, i -> i.quantity)) as quantity_by_sku,
    named_struct('count', size(items), 'first_sku', items[0].sku) as summary,
    struct(cart_id, customer_id) as cart_key,
    map('source', source, 'device', device) as context
from carts
where size(items) > 0
