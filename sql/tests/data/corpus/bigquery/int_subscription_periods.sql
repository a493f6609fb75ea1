with subscription_events as (
    select * from __ref('stg_billing__subscription_events')
),

ordered as (
    select
        subscription_id,
        customer_id,
        event_type,
        event_ts,
        plan_id,
        lead(event_ts) over (partition by subscription_id order by event_ts) as next_event_ts,
        lag(plan_id) over (partition by subscription_id order by event_ts) as previous_plan_id
    from subscription_events
    where event_type in ('created', 'plan_changed', 'renewed', 'cancelled')
)

select
    subscription_id,
    customer_id,
    plan_id,
    previous_plan_id,
    event_ts as period_start,
    coalesce(next_event_ts, timestamp '9999-12-31 00:00:00') as period_end,
    event_type = 'cancelled' as is_cancellation,
    date_diff(date(coalesce(next_event_ts, current_timestamp())), date(event_ts), day) as period_days,
    generate_date_array(date(event_ts), date(coalesce(next_event_ts, current_timestamp())), interval 1 month) as billing_months
from ordered
where event_type != 'cancelled' or next_event_ts is null
