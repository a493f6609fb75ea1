with events as (
    select * from __ref('stg_lake__events')
)

select
    country,
    count(distinct user_id) filter (where event_name = 'signup') as signups,
    count(distinct user_id) filter (where event_name = 'activation') as activations,
    count(distinct user_id) filter (where event_name = 'purchase') as purchasers,
    round(
        cast(count(distinct user_id) filter (where event_name = 'purchase') as double)
        / nullif(count(distinct user_id) filter (where event_name = 'signup'), 0),
        4
    ) as signup_to_purchase
from events
where event_ts >= date_trunc('quarter', current_date)
group by country
having count(distinct user_id) filter (where event_name = 'signup') >= 50
order by signups desc
