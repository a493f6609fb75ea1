with tickets as (
    select * from __ref('stg_zendesk__tickets')
),
ticket_events as (
    select * from __ref('stg_zendesk__ticket_events')
),
calendar as (
    select * from __ref('util_business_hours')
),

first_responses as (
    select
        ticket_id,
        min(iff(event_type = 'comment' and is_public and author_role = 'agent', created_at, null)) as first_response_at,
        max(iff(event_type = 'status_change' and new_value = 'solved', created_at, null)) as solved_at,
        count_if(event_type = 'status_change' and new_value = 'open' and old_value = 'solved') as reopen_count
    from ticket_events
    group by ticket_id
),

business_minutes as (
    select
        t.ticket_id,
        sum(
            greatest(
                0,
                datediff(
                    'minute',
                    greatest(t.created_at, c.open_at),
                    least(coalesce(fr.first_response_at, current_timestamp()), c.close_at)
                )
            )
        ) as business_minutes_to_first_response
    from tickets t
    left join first_responses fr on fr.ticket_id = t.ticket_id
    join calendar c
        on c.close_at > t.created_at
        and c.open_at < coalesce(fr.first_response_at, current_timestamp())
    group by t.ticket_id
)

select
    t.ticket_id,
    t.priority,
    t.channel,
    t.group_name,
    t.created_at,
    fr.first_response_at,
    fr.solved_at,
    fr.reopen_count,
    bm.business_minutes_to_first_response,
    decode(t.priority, 'urgent', 60, 'high', 240, 'normal', 480, 1440) as sla_target_minutes,
    bm.business_minutes_to_first_response <= decode(t.priority, 'urgent', 60, 'high', 240, 'normal', 480, 1440) as met_sla,
    timestampdiff(hour, t.created_at, fr.solved_at) as hours_to_solve
from tickets t
left join first_responses fr using (ticket_id)
left join business_minutes bm using (ticket_id)
