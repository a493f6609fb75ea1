-- Fiscal periods and adjustments written inline, joined to the daily calendar.
with periods as (
    select *
    from values
        ('FY24-Q1', date'2024-02-01', date'2024-04-30'),
        ('FY24-Q2', date'2024-05-01', date'2024-07-31'),
        ('FY24-Q3', date'2024-08-01', date'2024-10-31'),
        ('FY24-Q4', date'2024-11-01', date'2025-01-31')
        as periods(fiscal_quarter, starts_on, ends_on)
),

adjustments as (
    select *
    from values ('FY24-Q1', 0.98), ('FY24-Q3', 1.02) as adj(fiscal_quarter, factor),
         values 7, 14 as grace(days)
),

calendar as (
    select
        day,
        day + interval 1 day 6 hours as settlement_cutoff,
        day - interval '1' year '2' month as comparison_day
    from __ref('util_calendar_days')
)

select
    c.day,
    p.fiscal_quarter,
    coalesce(a.factor, 1.0) as factor,
    a.days as grace_days,
    c.settlement_cutoff,
    c.comparison_day
from calendar c
join periods p on c.day between p.starts_on and p.ends_on
left join adjustments a on a.fiscal_quarter = p.fiscal_quarter
