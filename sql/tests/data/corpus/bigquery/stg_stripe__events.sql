select
    id as event_id,
    type as event_type,
    timestamp_seconds(created) as created_at,
    json_extract_scalar(data, '$.object.id') as object_id,
    json_extract_scalar(data, '$.object.customer') as customer_id,
    safe_cast(json_extract_scalar(data, '$.object.amount') as int64) / 100 as amount,
    upper(json_extract_scalar(data, '$.object.currency')) as currency,
    json_extract_array(data, '$.object.lines.data') as line_items,
    parse_json(data).object.metadata as metadata,
    lax_string(parse_json(data).object.status) as status,
    request.id as request_id
from __source('stripe', 'events')
where type like 'charge.%' or type in unnest(['invoice.paid', 'invoice.payment_failed'])
