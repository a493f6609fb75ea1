select
    id as opportunity_id,
    account_id,
    owner_id,
    stage_name,
    amount::decimal(18, 2) as amount,
    close_date::date as close_date,
    is_won,
    is_closed,
    probability / 100.0 as probability,
    amount * probability / 100.0 as weighted_amount,
    datediff(day, created_date, nvl(close_date, getdate())) as age_days,
    case when is_closed and not is_won then 'lost' when is_won then 'won' else 'open' end as outcome,
    lead_source,
    is_deleted
from __source('salesforce', 'opportunity')
where not is_deleted
