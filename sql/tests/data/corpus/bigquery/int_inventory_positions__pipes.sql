-- Pipe syntax mixed with ordinary queries: set operations, pivots, sampling, calls.
with movements as (
    select sku, warehouse_id, quantity, moved_at, 'in' as direction
    from __source('wms', 'receipts')
    |> union all
       (select sku, warehouse_id, -quantity, moved_at, 'out' from __source('wms', 'shipments')),
       (select sku, warehouse_id, delta, counted_at, 'adjust' from __source('wms', 'counts') |> where delta <> 0)
),

positions as (
    from movements
    |> aggregate sum(quantity) as on_hand, max(moved_at) as last_moved_at
       group by sku, warehouse_id
    |> as p
    |> where p.on_hand <> 0
),

by_region as (
    from positions
    |> join __ref('dim_warehouses') as w using (warehouse_id)
    |> select sku, w.region, on_hand
    |> pivot (sum(on_hand) for region in ('emea' as emea, 'amer' as amer, 'apac' as apac))
),

forecast as (
    from by_region
    |> call ml.forecast(model `analytics.demand_model`, struct(14 as horizon)) as f
    |> tablesample system (10 percent)
)

select * from by_region
|> unpivot (on_hand for region in (emea, amer, apac))
|> distinct
|> order by sku, region
