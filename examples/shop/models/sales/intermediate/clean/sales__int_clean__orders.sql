with staged_orders as (
  select * from __ref('sales__stg__shopify_orders')
),
-- TODO: drop test orders once the shop flags them
valid_orders as (
  select order_id, customer_id, order_total, is_paid, ordered_at
  from staged_orders
  where order_total >= 0
)
select order_id, customer_id, order_total, is_paid, ordered_at
from valid_orders
