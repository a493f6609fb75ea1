-- One row per event label, keeping events without labels.
select
    e.event_id,
    e.occurred_at,
    label,
    label_value,
    idx
from __ref('stg_app__events') as e
left array join
    e.labels as label,
    e.label_values as label_value,
    arrayEnumerate(e.labels) as idx
where e.occurred_at >= today() - 30
