select
    e.event_id,
    e.payload.user.id::varchar as user_id,
    e.payload.context.device.type::varchar as device_type,
    e.payload.items[0].sku::varchar as first_sku,
    json_extract_path_text(e.raw_json, 'context', 'ip') as ip_address,
    json_extract_array_element_text(e.raw_json_items, 0) as first_item_json,
    is_valid_json(e.raw_json) as has_valid_json,
    item.sku::varchar as sku,
    item.qty::int as quantity
from __source('tracking', 'events') as e, e.payload.items as item
where e.event_date >= '2023-01-01'
