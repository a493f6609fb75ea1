select
    current_rows.sku,
    current_rows.on_hand,
    last_week.on_hand as on_hand_last_week,
    current_rows.on_hand - last_week.on_hand as change
from main.inventory.stock_levels as current_rows
left join main.inventory.stock_levels timestamp as of date_sub(current_date(), 7) as last_week
    on current_rows.sku = last_week.sku
left join main.inventory.stock_levels version as of 120 as baseline
    on current_rows.sku = baseline.sku
where current_rows.on_hand <> coalesce(last_week.on_hand, -1)
