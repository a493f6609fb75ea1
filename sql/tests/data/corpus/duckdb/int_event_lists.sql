with events as (
    select * from __ref('stg_app__events')
),

per_user as (
    select
        user_id,
        list(event_name order by event_ts) as event_names,
        list({'name': event_name, 'ts': event_ts}) as event_structs,
        map_from_entries(list((event_name, event_ts))) as last_seen_by_event
    from events
    group by user_id
)

select
    user_id,
    len(event_names) as event_count,
    list_distinct(event_names) as distinct_events,
    list_filter(event_names, e -> e like 'checkout_%') as checkout_events,
    list_transform(event_structs, s -> s.ts) as timestamps,
    list_reduce(list_transform(event_names, e -> length(e)), (a, b) -> a + b) as total_name_length,
    event_names[1] as first_event,
    event_names[-1] as last_event,
    event_names[2:4] as second_to_fourth,
    list_contains(event_names, 'purchase') as purchased,
    struct_pack(first := event_names[1], last := event_names[-1]) as bookends,
    map {'first': event_names[1], 'last': event_names[-1]} as bookend_map,
    last_seen_by_event['purchase'] as last_purchase_ts
from per_user
