with employees as (
    select * from __ref('stg_hr__employees')
),
months as (
    select * from __ref('util_months')
),
cost_centers as (
    select * from __ref('dim_cost_centers')
),

active_months as (
    select
        m.month_start,
        e.employee_id,
        e.cost_center_code,
        e.fte,
        e.is_contractor,
        e.hire_date,
        e.termination_date
    from months m
    join employees e
        on e.hire_date <= last_day(m.month_start)
        and (e.termination_date is null or e.termination_date >= m.month_start)
    where m.month_start between '2020-01-01' and date_trunc('month', current_date)
)

select
    am.month_start,
    cc.department,
    cc.division,
    count(*) as headcount,
    sum(am.fte) as fte,
    count_if(am.is_contractor) as contractors,
    count_if(date_trunc('month', am.hire_date) = am.month_start) as hires,
    count_if(date_trunc('month', am.termination_date) = am.month_start) as leavers,
    div0(
        count_if(date_trunc('month', am.termination_date) = am.month_start),
        avg(count(*)) over (partition by cc.department order by am.month_start rows between 11 preceding and current row)
    ) as monthly_attrition_rate,
    sum(count_if(date_trunc('month', am.hire_date) = am.month_start)) over (
        partition by cc.department, year(am.month_start)
        order by am.month_start
    ) as hires_ytd
from active_months am
left join cost_centers cc on cc.cost_center_code = am.cost_center_code
group by 1, 2, 3
