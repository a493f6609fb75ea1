with source_orders as (
  select * from __source('shopify', 'orders')
)
select
  id as order_id,
  customer_id,
  total_price as order_total,
  financial_status = 'paid' as is_paid,
  created_at as ordered_at
from source_orders
