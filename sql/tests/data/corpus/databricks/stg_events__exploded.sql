with raw_events as (
    select * from __source('kafka', 'app_events')
),

parsed as (
    select
        key as event_key,
        from_json(cast(value as string), 'struct<user_id:string, ts:bigint, name:string, props:map<string,string>, items:array<struct<sku:string, qty:int>>>') as body,
        timestamp as kafka_ts,
        partition as kafka_partition,
        offset as kafka_offset
    from raw_events
)

select
    p.event_key,
    p.body.user_id,
    to_timestamp(p.body.ts / 1000) as event_ts,
    p.body.name as event_name,
    p.body.props['page'] as page,
    element_at(p.body.props, 'referrer') as referrer,
    item.sku,
    item.qty,
    item_position,
    prop_key,
    prop_value
from parsed p
lateral view outer posexplode(p.body.items) items as item_position, item
lateral view explode(p.body.props) props as prop_key, prop_value
where p.body.user_id is not null
