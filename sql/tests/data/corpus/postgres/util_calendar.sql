select
    d::date as date_day,
    extract(isodow from d)::int as iso_weekday,
    extract(week from d)::int as iso_week,
    extract(quarter from d)::int as quarter,
    to_char(d, 'YYYY-MM') as year_month,
    to_char(d, 'Dy') as weekday_short,
    date_trunc('month', d)::date as month_start,
    (date_trunc('month', d) + interval '1 month - 1 day')::date as month_end,
    d::date = (date_trunc('month', d) + interval '1 month - 1 day')::date as is_month_end,
    h.holiday_name,
    h.holiday_name is not null as is_holiday
from generate_series('2015-01-01'::date, (current_date + interval '2 years')::date, interval '1 day') as g(d)
left join __ref('ref_holidays') h on h.holiday_date = g.d::date
