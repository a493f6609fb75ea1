with contracts as (

    select * from __ref('stg_billing__contracts')

),

contract_lines as (

    select * from __ref('stg_billing__contract_lines')

),

products as (

    select * from __ref('dim_products')

),

invoices as (

    select * from __ref('stg_billing__invoices')

),

credit_notes as (

    select * from __ref('stg_billing__credit_notes')

),

fx_rates as (

    select * from __ref('int_fx_rates_daily')

),

days as (

    select * from __ref('util_days')

),

-- Each line's recognisable amount and its service period.
line_schedule as (

    select
        cl.contract_line_id,
        c.contract_id,
        c.account_id,
        cl.product_id,
        p.revenue_category,
        p.recognition_method,
        cl.service_start_date,
        cl.service_end_date,
        datediff('day', cl.service_start_date, cl.service_end_date) + 1 as service_days,
        cl.quantity * cl.unit_price * (1 - coalesce(cl.discount_pct, 0) / 100) as line_amount,
        c.currency
    from contract_lines cl
    inner join contracts c on c.contract_id = cl.contract_id
    inner join products p on p.product_id = cl.product_id
    where c.status in ('active', 'expired', 'renewed')
      and cl.service_end_date >= cl.service_start_date

),

credits as (

    select
        contract_line_id,
        sum(amount) as credited_amount,
        min(issued_date) as first_credit_date
    from credit_notes
    where not is_void
    group by contract_line_id

),

net_lines as (

    select
        ls.*,
        ls.line_amount - coalesce(cr.credited_amount, 0) as net_line_amount,
        cr.first_credit_date
    from line_schedule ls
    left join credits cr using (contract_line_id)

),

daily_ratable as (

    select
        nl.contract_line_id,
        nl.contract_id,
        nl.account_id,
        nl.revenue_category,
        d.date_day,
        nl.currency,
        nl.net_line_amount / nl.service_days as recognised_amount
    from net_lines nl
    join days d
        on d.date_day between nl.service_start_date and nl.service_end_date
    where nl.recognition_method = 'ratable'

),

point_in_time as (

    select
        nl.contract_line_id,
        nl.contract_id,
        nl.account_id,
        nl.revenue_category,
        nl.service_start_date as date_day,
        nl.currency,
        nl.net_line_amount as recognised_amount
    from net_lines nl
    where nl.recognition_method = 'point_in_time'

),

recognised as (

    select * from daily_ratable
    union all
    select * from point_in_time

),

converted as (

    select
        r.*,
        r.recognised_amount / nullif(fx.rate_to_usd, 0) as recognised_amount_usd
    from recognised r
    left join fx_rates fx
        on fx.quote_currency = r.currency
        and fx.date_day = r.date_day

),

billed as (

    select
        contract_id,
        date_trunc('month', invoice_date) as billing_month,
        sum(amount_usd) as billed_usd
    from invoices
    where status <> 'void'
    group by 1, 2

),

monthly as (

    select
        account_id,
        contract_id,
        revenue_category,
        date_trunc('month', date_day) as revenue_month,
        sum(recognised_amount_usd) as recognised_usd
    from converted
    group by 1, 2, 3, 4

)

select
    m.account_id,
    m.contract_id,
    m.revenue_category,
    m.revenue_month,
    m.recognised_usd,
    coalesce(b.billed_usd, 0) as billed_usd,
    sum(coalesce(b.billed_usd, 0) - m.recognised_usd) over (
        partition by m.contract_id, m.revenue_category
        order by m.revenue_month
        rows between unbounded preceding and current row
    ) as deferred_revenue_balance,
    sum(m.recognised_usd) over (partition by m.account_id, year(m.revenue_month)) as account_year_recognised_usd,
    rank() over (partition by m.revenue_month order by m.recognised_usd desc) as month_rank
from monthly m
left join billed b
    on b.contract_id = m.contract_id
    and b.billing_month = m.revenue_month
where m.revenue_month <= date_trunc('month', current_date)
