with tickets as (
    select * from __ref('stg_helpdesk__tickets')
),
days as (
    select * from __ref('util_calendar')
)

select
    d.date_day,
    t.team,
    count(*) filter (where t.created_at::date <= d.date_day and (t.closed_at is null or t.closed_at::date > d.date_day)) as open_tickets,
    count(*) filter (where t.created_at::date = d.date_day) as opened,
    count(*) filter (where t.closed_at::date = d.date_day) as closed,
    avg(d.date_day - t.created_at::date) filter (
        where t.created_at::date <= d.date_day and (t.closed_at is null or t.closed_at::date > d.date_day)
    ) as avg_open_age_days
from days d
cross join tickets t
where d.date_day between current_date - 90 and current_date
group by d.date_day, t.team
order by d.date_day, t.team
