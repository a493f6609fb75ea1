with rates as (
    select * from __source('treasury', 'fx_rates')
),
days as (
    select * from __ref('util_days')
),
currencies as (
    select distinct quote_currency from rates
)

select
    d.date_day,
    c.quote_currency,
    last_value(r.rate ignore nulls) over (
        partition by c.quote_currency
        order by d.date_day
        rows between unbounded preceding and current row
    ) as rate_to_usd,
    r.rate is null as is_carried_forward
from days d
cross join currencies c
left join rates r
    on r.rate_date = d.date_day
    and r.quote_currency = c.quote_currency
    and r.base_currency = 'USD'
where d.date_day between '2018-01-01' and current_date
