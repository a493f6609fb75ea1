select
    event_id,
    user_id,
    session_id,
    event_name,
    from_unixtime(event_time_ms / 1000) as event_ts,
    json_extract_scalar(context, '$.page.url') as page,
    json_extract_scalar(context, '$.device.type') as device_type,
    json_extract_scalar(context, '$.geo.country') as country,
    try_cast(json_extract_scalar(context, '$.latency') as integer) as latency_ms,
    coalesce(try_cast(json_extract_scalar(context, '$.error') as boolean), false) as is_error
from __source('lake', 'raw_events')
where event_date >= date '2023-01-01'
