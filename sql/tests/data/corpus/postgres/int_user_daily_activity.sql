select
    user_id,
    occurred_at::date as activity_date,
    count(*) as actions,
    count(distinct feature) as features_used,
    min(occurred_at) as first_action_at,
    max(occurred_at) as last_action_at,
    jsonb_object_agg(feature, feature_count) as feature_counts
from (
    select user_id, occurred_at, feature, count(*) over (partition by user_id, occurred_at::date, feature) as feature_count
    from __ref('stg_app__events')
    where occurred_at >= timestamp '2022-01-01'
) e
group by user_id, occurred_at::date
