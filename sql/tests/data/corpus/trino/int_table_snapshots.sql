select
    c.sku,
    c.price as current_price,
    h.price as price_30_days_ago
from iceberg.catalog.prices c
left join iceberg.catalog.prices for timestamp as of timestamp '2024-06-01 00:00:00 UTC' h
    on h.sku = c.sku
left join iceberg.catalog.prices for version as of 8954597067493422955 v
    on v.sku = c.sku
where c.price is distinct from h.price
