-- Orders from the raw JSON column, with the template's catalog parameter.
select
    o.order_id,
    o.payload:['price']::decimal(18, 2) as price,
    o.payload:items[*].sku as skus,
    o.payload:customer.address.city as city,
    123L as batch_id,
    1.5BD as fx_margin,
    2Y as priority,
    0.5D as weight
from ${catalog}.raw.orders as o tablesample (bucket 4 out of 16 on o.order_id)
where o.ingest_date = '${run_date}'
  and o.region = ${region_id};

select a, b, count(*) as n
from __ref('stg_orders')
group by a, b grouping sets ((a), (b), ())
