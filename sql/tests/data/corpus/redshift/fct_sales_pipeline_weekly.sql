with opportunities as (
    select * from __ref('stg_crm__opportunities')
),
users as (
    select * from __ref('stg_crm__users')
),
weeks as (
    select distinct date_trunc('week', close_date) as week_start
    from opportunities
)

select
    w.week_start,
    u.team,
    u.full_name as owner_name,
    sum(case when o.outcome = 'open' and o.close_date >= w.week_start then o.weighted_amount else 0 end) as open_weighted_pipeline,
    sum(case when o.outcome = 'won' and date_trunc('week', o.close_date) = w.week_start then o.amount else 0 end) as won_amount,
    count(case when o.outcome = 'lost' and date_trunc('week', o.close_date) = w.week_start then 1 end) as lost_count,
    sum(sum(case when o.outcome = 'won' and date_trunc('week', o.close_date) = w.week_start then o.amount else 0 end))
        over (partition by u.team, date_part(year, w.week_start) order by w.week_start rows unbounded preceding) as won_ytd
from weeks w
cross join users u
left join opportunities o on o.owner_id = u.user_id
group by 1, 2, 3
